#pragma once

#include "charts/ChartCanvas.h"
#include "charts/DayChartRecord.h"

#include "link/DayRecordHandOver.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QPixmap;
class QPushButton;

// The one-day chart window ("1/4h-Daten"): one channel's day that a controller sent during remote operation, with its
// count, average and sum, drawn as lines or bars. The main window's day-record hand-over writes each received record
// into txtgraph96 and shows the window modally; any key closes it and goes back to the terminal as pressed there.
//
// The window is loaded at its first use and unloaded when it closes (deleted later); each load starts with lines.
// installDayChartWindow() registers it with the hand-over.
class frmgraph96 : public QWidget, public kovar::DayChartWindow {
    Q_OBJECT
public:
    // The loaded window, or nullptr (also once it has closed).
    static frmgraph96* loaded();
    // The loaded window; loads it (Form_Load) when none is.
    static frmgraph96& load();

    ~frmgraph96() override;

    // --- the hand-over's interface ----------------------------------------------------------------------------------
    // The record becomes txtgraph96's text; its change handler parses and draws it.
    void setRecord(const QByteArray& record) override;
    // Shows the window modally (no owner) until it closes; the key that closed it, or nothing for its close box.
    std::optional<kovar::DayChartKey> showModal() override;

    // --- fields -----------------------------------------------------------------------------------------------------
    // txtgraph96's text: the record and what the terminal received behind it.
    QByteArray txtgraph96;
    kovar::DayChartRecord record;
    bool dayChartAsLines = true;
    int16_t dayZeroY = kovar::DayChartRecord::kBottom;
    // The chart: white, one pixel per chart unit (chart y at row 270 - y), shown unscaled by Picture1.
    QImage picture1Image;

    // --- controls ---------------------------------------------------------------------------------------------------
    QWidget* Picture1 = nullptr;
    QLabel* labname = nullptr;
    QLabel* labeinh = nullptr;
    QLabel* labdat = nullptr;
    QLabel* labymin = nullptr;
    QLabel* labymax = nullptr;
    QLabel* labyachs = nullptr;
    QLabel* labdatanz = nullptr;
    QLabel* labschnitt = nullptr;
    QLabel* labint = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr; // the title, shown only while printing or copying
    QLabel* Label7 = nullptr; // "Fehldaten"
    QLabel* Label8 = nullptr; // "Bereichsübersschreitung"
    QPushButton* Command1 = nullptr; // "In Zwischenablage kopieren"
    QPushButton* Command2 = nullptr; // "Drucken"
    QPushButton* Command3 = nullptr; // "als Balken" / "als Linien"

    // --- handlers ---------------------------------------------------------------------------------------------------
    void Form_Load();
    // Parses txtgraph96 and draws the chart.
    void txtgraph96_Change();
    // Bars or lines.
    void Command3_Click();
    // Prints the window as it shows, without a dialog; a failure is reported.
    void Command2_Click();
    // The chart with its labels onto the clipboard as a picture.
    void Command1_Click();
    // Any key: kept for the terminal in dayChartKeyCode/dayChartKeyShift, dayChartShown cleared, the window unloaded.
    void Form_KeyDown(int16_t KeyCode, int16_t Shift);
    void Unload();

Q_SIGNALS:
    // The window has closed: with the key that closed it, or nothing.
    void unloaded(std::optional<kovar::DayChartKey> key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    frmgraph96();
    void buildControls();
    void DrawChartSegment(int x1, int y1, int x2, int y2, int colour);
    void DrawSteppedSegment(int x1, int y1, int x2, int y2);
    void closeWith(std::optional<kovar::DayChartKey> key);

    kovar::ChartCanvas canvas_;
    bool closed_ = false;
};

namespace kovar {
// Registers the one-day chart window with the main window's day-record hand-over.
void installDayChartWindow();
// Prints a picture onto one page of a new print job, at the size it has on the screen (smaller when the page is
// smaller); the reason when the job failed.
std::optional<QString> printPicture(const QPixmap& picture, const QString& jobName, double screenDpi);
} // namespace kovar
