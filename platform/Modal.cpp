#include "platform/Modal.h"

#include "platform/Handlers.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>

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
    if (!maySuspend())
        return dialog.exec();
    // What exec() does, without its loop.
    QPointer<QDialog> alive(&dialog);
    const bool deleteOnClose = dialog.testAttribute(Qt::WA_DeleteOnClose);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    const bool wasShowModal = dialog.testAttribute(Qt::WA_ShowModal);
    dialog.setAttribute(Qt::WA_ShowModal, true);
    dialog.setResult(0);
    std::unique_ptr<DialogEnd> watch;
    suspendUntilWoken([&](std::function<void()> wake) {
        watch = std::make_unique<DialogEnd>(dialog, std::move(wake));
        dialog.show();
    });
    watch.reset();
    if (!alive)
        return QDialog::Rejected;
    dialog.setAttribute(Qt::WA_ShowModal, wasShowModal);
    const int result = dialog.result();
    if (deleteOnClose)
        delete &dialog;
    return result;
}

void runModal(const std::function<void(std::function<void()> done)>& arm)
{
    if (maySuspend()) {
        suspendUntilWoken(arm);
        return;
    }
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
