/*
 * Gathers the program's contact points with the desktop system. Screen size, window frame and
 * clipboard each read the real system unless a test has set a value in the file's shared state
 * (screenOverride, frameOverride, clipboardRefused), which then wins over the system. Window
 * placement combines the available area and the frame and clamps a window's top-left corner so
 * that it lies on the area. Print jobs go to the default printer, or, when an environment folder
 * is set, to numbered PDF files in that folder.
 */
#include "platform/System.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace platform {

namespace {
QSize screenOverride;
std::optional<QMargins> frameOverride;
bool clipboardRefused = false;
}

bool installGermanQtTranslation()
{
    // The translator is parented to the application, so it lives as long as the application once
    // installed; if loading fails, it is deleted at once.
    auto* translator = new QTranslator(QCoreApplication::instance());
    // "qt" gathers the translations of every Qt module.
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QSize screenSize()
{
    // An empty size (the default one included) means no override is set.
    if (!screenOverride.isEmpty())
        return screenOverride;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->size();
    // With no screen at all, the result is an invalid size.
    return {};
}

void setScreenSize(const QSize& size)
{
    screenOverride = size;
}

QRect availableScreenArea()
{
    if (!screenOverride.isEmpty())
        return QRect(QPoint(0, 0), screenOverride);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return {};
}

QRect availableScreenArea(const QWidget& window)
{
    // A test's size wins over the window's real screen.
    if (!screenOverride.isEmpty())
        return availableScreenArea();
    if (const QScreen* screen = window.screen())
        return screen->availableGeometry();
    return availableScreenArea();
}

QPoint placeOnArea(QPoint topLeft, QSize frame)
{
    return placeOnArea(topLeft, frame, availableScreenArea());
}

QPoint placeOnArea(QPoint topLeft, QSize frame, const QRect& area)
{
    // With no usable area, the position is kept unchanged.
    if (area.isEmpty())
        return topLeft;
    // The upper limit is the last position at which the frame still fits. With the area 0..1919
    // and a frame 800 wide, it is 1120, so x 1500 becomes 1120; a frame 2500 wide gives max(0,
    // -580) = 0, so x becomes 0.
    return {std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
            std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()))};
}

QMargins windowFrame(const QWidget& window)
{
    if (frameOverride)
        return *frameOverride;
    // The window system's frame as it knows it now: a widget takes a frame that came after its show into its own
    // frame geometry only at its next move or resize.
    if (const QWindow* handle = window.windowHandle(); handle && handle->handle()) {
        // Negative margins are reported as zero.
        const QMargins frame = handle->frameMargins();
        return {std::max(0, frame.left()), std::max(0, frame.top()), std::max(0, frame.right()),
                std::max(0, frame.bottom())};
    }
    // Without a native window, the frame is the difference between frame geometry and geometry.
    // This is zero as long as both are the same.
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return {std::max(0, inner.left() - outer.left()), std::max(0, inner.top() - outer.top()),
            std::max(0, outer.right() - inner.right()), std::max(0, outer.bottom() - inner.bottom())};
}

void setWindowFrame(std::optional<QMargins> frame)
{
    frameOverride = frame;
}

void placeWindow(QWidget& window, QPoint topLeft)
{
    // The window's own size grown by the frame is the outer size that placeOnArea fits onto the
    // area.
    window.move(placeOnArea(topLeft, window.size().grownBy(windowFrame(window))));
}

void showMainWindowAtStart(QWidget& window)
{
    window.showMaximized();
    window.activateWindow();
}

bool startProgram(const QString& path, qint64* pid)
{
    const QFileInfo file(path);
    // A relative path is started through its absolute form, with no arguments and in the current
    // working directory.
    if (path.isEmpty() || !file.isFile() || !file.isExecutable())
        return false;
    return QProcess::startDetached(file.absoluteFilePath(), {}, QString(), pid);
}

QString clipboardText()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

bool clearClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A refusal set by a test is checked before the system clipboard is touched.
    if (!clipboard || clipboardRefused)
        return false;
    clipboard->clear();
    return true;
}

bool setClipboardText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || clipboardRefused)
        return false;
    clipboard->setText(text);
    // The system may not let the program own the clipboard; then it does not hold the text.
    return clipboard->text() == text;
}

bool setClipboardImage(const QImage& image)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || clipboardRefused)
        return false;
    clipboard->setImage(image);
    // Success here only means some image is on the clipboard afterwards; it is not compared with
    // the one set.
    return !clipboard->image().isNull();
}

QImage clipboardImage()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->image() : QImage();
}

void setClipboardRefused(bool refused)
{
    clipboardRefused = refused;
}

QPrinter* newPrintJob(const QString& jobName)
{
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setDocName(jobName);
    const QString folder = qEnvironmentVariable("KOVAR_PRINT_TO");
    if (folder.isEmpty())
        return printer;

    // Makes the folder, with any missing parent folders.
    QDir().mkpath(folder);
    QString base = jobName;
    // Each run of characters other than word characters and hyphens becomes one underscore, so
    // "Rechnung 12/3" gives "Rechnung_12_3". The result is empty only for an empty job name.
    base.replace(QRegularExpression(QStringLiteral("[^\\w-]+")), QStringLiteral("_"));
    if (base.isEmpty())
        base = QStringLiteral("Druckauftrag");
    // The running number continues past files left by earlier runs, so no job overwrites another.
    static int running = 0;
    QString file;
    do {
        // The number is padded to three digits, so the first try is "Rechnung_12_3-001.pdf". The
        // counter is static and shared by all job names, so it only grows within the process.
        file = QDir(folder).filePath(QStringLiteral("%1-%2.pdf").arg(base).arg(++running, 3, 10, QLatin1Char('0')));
    } while (QFileInfo::exists(file));
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    return printer;
}

QString printFailureReason(const QPrinter& printer)
{
    // A PDF job is recognised by its output format, which newPrintJob sets only when printing to a
    // folder.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return QStringLiteral("Datei %1 nicht geschrieben").arg(QDir::toNativeSeparators(printer.outputFileName()));
    // An empty printer name means no default printer, and a placeholder is shown in its place.
    const QString name = printer.printerName().isEmpty() ? QStringLiteral("(kein Standarddrucker)") : printer.printerName();
    return QStringLiteral("Drucker %1 nicht bereit").arg(name);
}

} // namespace platform
