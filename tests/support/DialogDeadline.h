#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace kovartest {

// How long a test may wait for the dialogs it opened to end (real time, not scaled): a bound for a test that would
// otherwise hang, well inside ctest's timeout, never a measure of how fast a busy machine shows a dialog.
inline constexpr std::chrono::milliseconds kDialogDeadline = std::chrono::seconds(120);

// A deadline for a test that waits for dialogs to end. When it passes while a dialog is open, the test fails and every
// open dialog ends as cancelled, so that the dialog's loop returns; from then on every dialog that opens is ended the
// same way, so that the test runs to its end instead of hanging. Hold one for the whole test, e.g. as a member of its
// fixture.
class DialogDeadline {
public:
    explicit DialogDeadline(std::chrono::milliseconds limit = kDialogDeadline) : limit_(limit)
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            endOpenDialogs();
            if (timer_.isSingleShot()) {
                timer_.setSingleShot(false);
                timer_.start(std::chrono::milliseconds(20));
            }
        });
        timer_.start(limit_);
    }

private:
    void endOpenDialogs() const
    {
        QList<QPointer<QDialog>> open;
        QStringList names;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
                open.append(dialog);
                names.append(QStringLiteral("%1 \"%2\"").arg(QLatin1String(dialog->metaObject()->className()),
                                                             dialog->windowTitle()));
            }
        if (open.isEmpty())
            return;
        ADD_FAILURE() << "dialogs still open after " << limit_.count()
                      << " ms: " << names.join(QStringLiteral(", ")).toStdString();
        for (const QPointer<QDialog>& dialog : open)
            if (dialog)
                dialog->done(QDialog::Rejected);
    }

    std::chrono::milliseconds limit_;
    QTimer timer_;
};

} // namespace kovartest
