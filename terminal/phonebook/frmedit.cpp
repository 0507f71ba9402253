/*
 * Runs the protocol-file editor dialog. showModal builds a fresh dialog, Form_Load reads the file
 * named in module state, and the dialog runs modally until a close path calls finish. The load
 * records whether the file was read and how many bytes it had, and save depends on both: it
 * refuses to write an unread file, and it appends whatever grew past the known size before
 * replacing the file atomically. Both "Schließen" and the close box go through mayClose. It asks
 * about unsaved text, or during a program stop writes that text to a side file instead.
 */
#include "phonebook/frmedit.h"

#include "phonebook/ProtocolText.h"

#include "shared/AtomicFile.h"
#include "shared/FileNumbers.h"
#include "shared/ModuleState.h"

#include "platform/Dialogs.h"
#include "platform/Handlers.h"
#include "platform/Modal.h"
#include "platform/Paths.h"
#include "platform/System.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <memory>

namespace {

QFont editorFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSizeF(8.25);
    return font;
}

} // namespace

void frmedit::showModal(QWidget* owner)
{
    // QPointer turns null if the dialog is deleted meanwhile, for instance with its owner; the
    // delete at the end then does nothing.
    QPointer<frmedit> editor = new frmedit(owner);
    editor->Form_Load();
    if (editor && !editor->closedByLoad()) {
        editor->setWindowModality(Qt::ApplicationModal);
        platform::execModal(*editor);
    }
    delete editor.data();
}

frmedit::frmedit(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmedit"));
    setWindowTitle(QStringLiteral("Editor"));
    auto* layout = new QVBoxLayout(this);
    Richtxtedit = new QPlainTextEdit(this);
    Richtxtedit->setObjectName(QStringLiteral("Richtxtedit"));
    Richtxtedit->setFont(editorFont());
    Richtxtedit->setLineWrapMode(QPlainTextEdit::NoWrap);
    Richtxtedit->setTabChangesFocus(true);
    layout->addWidget(Richtxtedit);

    auto* buttons = new QHBoxLayout;
    Command1 = new QPushButton(QStringLiteral("Schließen"), this);
    Command2 = new QPushButton(QStringLiteral("Speichern"), this);
    Command3 = new QPushButton(QStringLiteral("Drucken"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2->setObjectName(QStringLiteral("Command2"));
    Command3->setObjectName(QStringLiteral("Command3"));
    for (QPushButton* b : {Command1, Command2, Command3}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    resize(720, 520);

    platform::onEvent(Richtxtedit, &QPlainTextEdit::textChanged, this, &frmedit::Richtxtedit_Change);
    platform::onEvent(Command1, &QPushButton::clicked, this, &frmedit::Command1_Click);
    platform::onEvent(Command2, &QPushButton::clicked, this, &frmedit::Command2_Click);
    platform::onEvent(Command3, &QPushButton::clicked, this, &frmedit::Command3_Click);
}

QString frmedit::caption() const
{
    return QStringLiteral("Editor ") + path_;
}

void frmedit::Form_Load()
{
    const QSize screen = platform::screenSize();
    // Places the window a quarter of the spare screen space in from the top left corner.
    platform::placeWindow(*this, {(screen.width() - width()) / 4, (screen.height() - height()) / 4});

    const kovar::ModuleState& ms = kovar::moduleState();
    path_ = ms.protocolFilePath;
    if (!ms.protocolFileValid) {
        platform::msgBox(QStringLiteral("keine Datei ausgewählt"));
        closedByLoad_ = true;
        finish();
        return;
    }

    editFileNumber = kovar::freeFileNumber();
    QFile file(platform::hostPath(path_));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // A read error after a successful open counts like a failed open, so a partly read file is
    // never saved over.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        // The window stays, empty and under its design caption; it will not save over a file it did not read.
        platform::msgBox(QStringLiteral("Datei kann nicht geöffnet werden: ") + path_);
        return;
    }
    file.close();
    fileRead_ = true;
    // The byte count, not the text length; save seeks to it to find entries appended meanwhile.
    knownSize_ = bytes.size();

    showText(bytes);
    // Loading the text fires textChanged, which starred the caption and set textModified; this
    // line and the next undo that.
    setWindowTitle(caption());
    textModified = false;
    Richtxtedit->moveCursor(QTextCursor::End);
}

void frmedit::showText(const QByteArray& bytes)
{
    kovar::ProtocolText::load(*Richtxtedit->document(), bytes);
}

void frmedit::Richtxtedit_Change()
{
    setWindowTitle(caption() + u'*');
    textModified = true;
}

void frmedit::Command1_Click()
{
    if (mayClose())
        finish();
}

void frmedit::reject()
{
    // Once finish has started the close, a later reject closes without asking a second time.
    if (closing_ || mayClose())
        finish();
}

bool frmedit::mayClose()
{
    if (!textModified)
        return true;
    if (platform::StopUnderway::active()) {
        // Nobody answers at a stop: the text is kept beside the protocol file, which stays as last saved.
        keepUnsavedText();
        return true;
    }
    const platform::MsgResult answer =
        platform::msgBox(QStringLiteral("Datei wurde verändert, soll sie gespeichert werden?"),
                         platform::MsgButtons::YesNoCancel, platform::MsgIcon::None, path_, 0);
    // Yes closes only if the save succeeds; Cancel or any other answer keeps the window open.
    switch (answer) {
    case platform::MsgResult::Yes: return save();
    case platform::MsgResult::No: return true;
    default: return false;
    }
}

void frmedit::finish()
{
    // Set first, so a reject that arrives while the dialog is ending does not ask again.
    closing_ = true;
    done(QDialog::Rejected);
    hide();
}

void frmedit::keepUnsavedText()
{
    const QString file = platform::hostPath(path_);
    QString error;
    const std::optional<QString> kept =
        kovar::ProtocolText::keepUnsaved(file, kovar::ProtocolText::save(*Richtxtedit->document()), &error);
    if (kept) {
        qWarning().noquote() << QStringLiteral("Der ungespeicherte Text des Editors steht in: ") + *kept;
    } else {
        qWarning().noquote()
            << QStringLiteral("Der ungespeicherte Text des Editors zu %1 konnte nicht gesichert werden (%2)")
                   .arg(file, error);
    }
}

void frmedit::Command2_Click()
{
    save();
}

bool frmedit::save()
{
    editFileNumber = kovar::freeFileNumber();
    if (!fileRead_) {
        platform::msgBox(QStringLiteral("Die Datei wurde nicht gelesen und wird nicht gespeichert: ") + path_,
                         platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return false;
    }
    const QString file = platform::hostPath(path_);
    QByteArray bytes = kovar::ProtocolText::save(*Richtxtedit->document());

    // Entries the terminal appended while the editor was open stay behind the edited text.
    QByteArray tail;
    // Compared with the size at the load or last save: if a file known as 5000 bytes now holds
    // 5200, the 200 bytes from offset 5000 on go after the edited text. A file that shrank adds
    // nothing.
    if (QFileInfo(file).size() > knownSize_) {
        QFile current(file);
        // A failed open or seek leaves the tail empty, and the save goes on with the edited text
        // alone.
        if (current.open(QIODevice::ReadOnly) && current.seek(knownSize_))
            tail = current.readAll();
    }
    bytes += tail;

    QString error;
    if (!kovar::replaceFileAtomically(file, bytes, &error)) {
        platform::msgBox(QStringLiteral("Datei kann nicht gespeichert werden: ") + path_ + QStringLiteral(" (") + error
                             + u')',
                         platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
        return false;
    }
    // The size just written, so the next save looks only past it.
    knownSize_ = bytes.size();
    if (!tail.isEmpty()) {
        // The editor shows what the file now holds, so that the next save keeps the new entries too.
        const int position = Richtxtedit->textCursor().position();
        // Reloading fires textChanged; the title and textModified are reset below.
        showText(bytes);
        QTextCursor cursor = Richtxtedit->textCursor();
        // characterCount includes the final paragraph separator, so count minus one is the last
        // valid cursor position.
        cursor.setPosition(std::min(position, Richtxtedit->document()->characterCount() - 1));
        Richtxtedit->setTextCursor(cursor);
    }
    setWindowTitle(caption());
    textModified = false;
    return true;
}

void frmedit::Command3_Click()
{
    const QTextCursor cursor = Richtxtedit->textCursor();
    const bool selection = cursor.hasSelection();
    std::unique_ptr<QPrinter> printer(platform::newPrintJob(QStringLiteral("Protokoll")));
    // A selection range is offered only when text is selected.
    printer->setPrintRange(selection ? QPrinter::Selection : QPrinter::AllPages);
    if (!platform::Dialogs::instance().printerDialog(*printer))
        return;
    // A separate document in the editor font, so printing leaves the editor's own document and
    // cursor alone.
    QTextDocument document;
    document.setDefaultFont(editorFont());
    document.setPlainText(selection ? cursor.selection().toPlainText() : Richtxtedit->toPlainText());
    document.print(printer.get());
}
