// The files a record names: the facts the list derives from them, the "..." picker of a row and the protocol-file
// editor.
#include "phonebook/frmtelefon.h"

#include "phonebook/EntryFiles.h"
#include "phonebook/frmedit.h"

#include "shared/EntryProtocol.h"
#include "shared/ModuleState.h"
#include "shared/PhoneBook.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {

// A 16 x 16 picture: a rounded square in `fill` with a letter.
QPixmap icon(const QColor& fill, const QString& letter)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offset together with the darker pen gives a crisp antialiased outline.
    p.setPen(fill.darker(150));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    return pixmap;
}

} // namespace

void frmtelefon::setUpEntryIcons()
{
    // CollectMode 8 records get the green "A" picture, and every other archive gets the grey one.
    // RefreshEntryDetails copies these pixmaps into the rows.
    picauto->setPixmap(icon(QColor(0, 150, 60), QStringLiteral("A")));
    picnotauto->setPixmap(icon(QColor(120, 120, 120), QStringLiteral("¼")));
    const QPixmap visualisation = icon(QColor(30, 90, 200), QStringLiteral("V"));
    for (QLabel* thumb : visthumb)
        thumb->setPixmap(visualisation);
}

void frmtelefon::RefreshEntryDetails()
{
    kovar::ModuleState& ms = kovar::moduleState();
    const int selected = ms.selectedEntryIndex;
    bool valid = false;
    // A selection outside the book leaves protocolFilePath as it was but marks it as not valid.
    if (selected >= 0 && selected < kovar::kPhoneBookSize) {
        ms.protocolFilePath = kovar::phoneBook()[std::size_t(selected)].ProtocolFile.toString();
        valid = kovar::EntryProtocol::isUsable(ms.protocolFilePath);
    }
    ms.protocolFileValid = valid;

    if (loaded_) {
        Command4->setVisible(valid);
        const int first = firstVisibleEntry();
        for (int k = 0; k < kRows; ++k) {
            const int r = first + k;
            // Rows past the end of the book have no record, so both of their thumbnails are
            // hidden.
            const bool inBook = r >= 0 && r < kovar::kPhoneBookSize;
            const kovar::PhoneBookRecord* record = inBook ? &kovar::phoneBook()[std::size_t(r)] : nullptr;
            visthumb[k]->setVisible(record
                                    && kovar::EntryFiles::namesVisualisation(record->VisualisationFile.toString()));
            const bool archive = record && kovar::EntryFiles::hasArchive(record->QuarterHourFile.toString());
            if (archive)
                viertthumb[k]->setPixmap(record->CollectMode == 8 ? picauto->pixmap() : picnotauto->pixmap());
            viertthumb[k]->setVisible(archive);
        }
    }

    kovar::CheckNumberIsPlain(selected);
}

void frmtelefon::Comausw_Click(int Index)
{
    // Only columns 2 to 4 hold file names: protocol, visualisation and quarter-hour file.
    if (!loaded_ || Index < 0 || Index >= kRows || columnMode < 2 || columnMode > 4)
        return;
    QDialog* view = view_;
    const int mode = columnMode;
    const QString current = txtversch[Index]->text();

    platform::FileDialogRequest request;
    // A save-style dialog also accepts a name that does not exist yet. For a protocol file, that
    // file is then created.
    request.kind = platform::FileDialogRequest::Save;
    request.title = mode == 2   ? QStringLiteral("Protokolldatei auswählen")
                    : mode == 3 ? QStringLiteral("Visualisierungsdatei auswählen")
                                : QStringLiteral("1/4h Datei auswählen");
    request.filter = QStringLiteral("Alle Dateien (*.*)|*.*");
    request.initDir = platform::folderOfPath(current);
    // A file name is proposed only when the current one exists on the host.
    if (!current.isEmpty() && QFileInfo::exists(platform::hostPath(current)))
        request.fileName = platform::fileNameOfPath(current);

    // The picker reopens after each "not found" message. It ends on cancel, on an existing file,
    // on a refused name, or once the view is gone.
    for (;;) {
        std::optional<QString> chosen;
        {
            OwnDialog own(*this);
            chosen = platform::chooseFile(request);
        }
        if (!chosen || !viewAlive(view))
            return;
        if (mode == 2) {
            // A protocol file is accepted without examining it, because it is created if needed.
            chooseProtocolFile(Index, *chosen);
            return;
        }
        const kovar::EntryFiles::Examined examined = kovar::EntryFiles::examine(*chosen);
        if (examined.outcome == kovar::EntryFiles::Examined::Exists) {
            txtversch[Index]->setText(*chosen);
            return;
        }
        OwnDialog own(*this);
        if (examined.outcome == kovar::EntryFiles::Examined::Refused) {
            platform::msgBox(examined.error, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
            return;
        }
        platform::msgBox(*chosen + QStringLiteral(" nicht gefunden!"), platform::MsgButtons::OK,
                         platform::MsgIcon::Exclamation);
        if (!viewAlive(view))
            return;
    }
}

void frmtelefon::chooseProtocolFile(int Index, const QString& chosen)
{
    // Stored into the row's ProtocolFile by the cell's change handler, as typing would.
    txtversch[Index]->setText(chosen);
    kovar::moduleState().protocolFilePath = chosen;
    QString error;
    // If creation fails, only a message is shown: the cell keeps the chosen name.
    if (!kovar::EntryProtocol::createFile(chosen, &error)) {
        OwnDialog own(*this);
        platform::msgBox(QStringLiteral("Protokolldatei kann nicht angelegt werden: ") + chosen + QStringLiteral(" (")
                             + error + u')',
                         platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    }
}

void frmtelefon::Command4_Click()
{
    OwnDialog own(*this);
    // Command4 is visible only while the selected record's protocol file is usable.
    frmedit::showModal(view_);
}
