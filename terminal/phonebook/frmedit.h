#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QPlainTextEdit;
class QPushButton;

// The editor of the selected plant's protocol file (`protocolFilePath`): shows the whole file, marks unsaved changes
// in its caption, saves by replacing the file, prints the text or its selected part, and asks before it closes with
// unsaved changes. Shown modally by the phone book's "Protokoll editieren" and by the toolbar; made afresh for every
// opening.
class frmedit : public QDialog {
    Q_OBJECT
public:
    // Loads the editor and shows it modally over `owner`; returns when it has closed, at once when its load closed it
    // (no usable protocol file).
    static void showModal(QWidget* owner);

    explicit frmedit(QWidget* parent = nullptr);

    // --- fields -------------------------------------------------------------------------------------------------
    bool textModified = false;     // changed since loaded or saved
    int16_t editFileNumber = 0;    // file number of the last load or save

    // --- controls -----------------------------------------------------------------------------------------------
    QPlainTextEdit* Richtxtedit = nullptr;
    QPushButton* Command1 = nullptr; // "Schließen"
    QPushButton* Command2 = nullptr; // "Speichern"
    QPushButton* Command3 = nullptr; // "Drucken"

    // --- handlers -----------------------------------------------------------------------------------------------
    void Form_Load();
    void Richtxtedit_Change();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

    // The load closed the window (nothing to edit).
    bool closedByLoad() const { return closedByLoad_; }

public Q_SLOTS:
    // The close box and Esc: the same question as "Schließen".
    void reject() override;

private:
    // Asks about unsaved changes; true when the window may close. At a stop it asks no one: the unsaved text is kept
    // in a file of its own beside the protocol file (keepUnsavedText), and the window closes.
    bool mayClose();
    void keepUnsavedText();
    void finish();
    // Writes the text (and whatever was appended to the file meanwhile) as the new file; false after telling the
    // user why it did not.
    bool save();
    void showText(const QByteArray& bytes);
    QString caption() const;

    QString path_;          // protocolFilePath as loaded
    bool fileRead_ = false; // the load read the file
    qint64 knownSize_ = 0;  // the file's size at the load or the last save
    bool closing_ = false;
    bool closedByLoad_ = false;
};
