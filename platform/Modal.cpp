#include "platform/Modal.h"

#include "platform/Handlers.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>

#include <memory>

namespace platform {

namespace {

// Calls `ended` when the dialog is hidden by the program (its end) or deleted, as long as the watch lives.
class DialogEnd : public QObject {
public:
    DialogEnd(QDialog& dialog, std::function<void()> ended) : ended_(std::move(ended))
    {
        dialog.installEventFilter(this);
        connect(&dialog, &QObject::destroyed, this, [this] { ended_(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window the user minimises is hidden by the window system: that is no end.
        if (event->type() == QEvent::Hide && !event->spontaneous())
            ended_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> ended_;
};

} // namespace

int execModal(QDialog& dialog)
{
    if (!maySuspend()) {
        detail::noteOwnLoopInsideWait(QStringLiteral("The window \"%1\"").arg(dialog.windowTitle()));
        return dialog.exec();
    }
    // What exec() does, without its loop.
    QPointer<QDialog> alive(&dialog);
    const bool deleteOnClose = dialog.testAttribute(Qt::WA_DeleteOnClose);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    const bool wasShowModal = dialog.testAttribute(Qt::WA_ShowModal);
    dialog.setAttribute(Qt::WA_ShowModal, true);
    dialog.setResult(0);
    std::unique_ptr<DialogEnd> watch;
    // However the handler goes on (with the answer, or ended as cancelled), the dialog gets its attributes back, and
    // one that deletes itself on closing goes.
    const auto restore = qScopeGuard([&] {
        watch.reset();
        if (!alive)
            return;
        dialog.setAttribute(Qt::WA_ShowModal, wasShowModal);
        if (deleteOnClose)
            delete &dialog;
    });
    suspendUntilWoken([&](std::function<void()> wake) {
        watch = std::make_unique<DialogEnd>(dialog, std::move(wake));
        dialog.show();
    });
    return alive ? dialog.result() : int(QDialog::Rejected);
}

void runModal(const std::function<void(std::function<void()> done)>& arm)
{
    if (maySuspend()) {
        suspendUntilWoken(arm);
        return;
    }
    detail::noteOwnLoopInsideWait(QStringLiteral("A window"));
    auto ended = std::make_shared<bool>(false);
    QEventLoop loop;
    QPointer<QEventLoop> running(&loop);
    arm([ended, running] {
        *ended = true;
        if (running)
            running->quit();
    });
    if (!*ended)
        loop.exec();
}

} // namespace platform
