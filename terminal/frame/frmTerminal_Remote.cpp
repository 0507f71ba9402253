// The remote display in the main window: Picture1 and the weekly panel picabs, what the emulator hands on (LOG file,
// recording, download, day records, weekly view, lines, font reset, drawing passes), and the display's menus.
#include "frame/frmTerminal.h"

#include "platform/ImageBox.h"

#include "link/CellMetrics.h"

#include "shared/ModuleState.h"
#include "shared/Settings.h"

#include "platform/ControlError.h"
#include "platform/Dialogs.h"
#include "platform/Numbers.h"
#include "platform/Text.h"

#include <QAction>
#include <QLabel>
#include <QPointer>

namespace {

kovar::TerminalSettings& terminalSettings()
{
    return kovar::settings().terminal;
}

} // namespace

// What the emulator hands on, carried out in this window. Every handler reads the window's state anew; handlers that
// open a modal window check afterwards that the window still exists.
class frmTerminal::DisplaySink : public kovar::RemoteDisplaySink {
public:
    explicit DisplaySink(frmTerminal& w) : w_(w) {}

    void openLog(kovar::Transport transport) override
    {
        QPointer<frmTerminal> alive(&w_);
        // The dialog ignores a request that comes while it is open; the controller gets its CR either way.
        w_.mnuOpenLog_Click();
        if (!alive)
            return;
        // The answer goes back on the line the request came on.
        if (transport == kovar::Transport::Tcp) {
            w_.link.sendOn(kovar::LinkLine::Tcp, "\r");
            return;
        }
        if (w_.MSComm1.portOpen()) {
            try {
                w_.MSComm1.output("\r");
            } catch (const platform::ControlError&) {
            }
        }
    }

    void startRecording(kovar::Transport transport, std::optional<qint64> codeAt) override
    {
        if (w_.startProtocolRecording) {
            const std::function<void(kovar::LinkLine, std::optional<qint64>)> start = w_.startProtocolRecording;
            start(transport, codeAt);
        }
    }

    void requestDownload() override
    {
        // Asked for over TCP/IP only: the download runs on the socket.
        kovar::moduleState().graphicsRequested = true;
        kovar::moduleState().graphicsRequestLine = kovar::LinkLine::Tcp;
        w_.mnugrafick_Click();
    }

    void dayRecordEnded(const QByteArray& record) override { w_.dayRecordHandOver.handOver(record); }

    void weeklyViewStarted() override
    {
        w_.picabs->show();
        w_.picabs->raise();
        w_.setRemoteFontSize(3);
    }

    void drawLine(const kovar::LineCode& line) override
    {
        w_.picture1Image.drawLine(line, w_.cellSize());
        w_.Picture1->update();
    }

    void resetFont() override
    {
        w_.picabs->hide();
        if (const std::optional<double> size = terminalSettings().remoteFontSize.number(); size && *size > 0)
            w_.setRemoteFontSize(*size);
    }

    void drawingPass(const kovar::RemoteScreen& screen, bool full, kovar::Transport transport) override
    {
        w_.picture1Image.RedrawRemoteDisplay(screen, full, transport, w_.cellSize(),
                                             terminalSettings().inverseCorrection.toInt(0));
        w_.Picture1->update();
    }

    void drawWeeklyView(const kovar::RemoteScreen& screen) override
    {
        // The panel is drawn slot by slot into its image; the widget shows the finished week with one repaint.
        w_.picabsImage.DrawWeeklyView(screen);
        for (int i = 1; i <= 9; ++i) {
            w_.labkal[i]->setText(platform::fromCp1252(w_.picabsImage.labkal[i]));
            w_.labkal[i]->adjustSize();
        }
        w_.picabs->update();
    }

private:
    frmTerminal& w_;
};

void frmTerminal::buildRemoteDisplay(QWidget* client)
{
    auto* picture = new platform::ImageBox(picture1Image.image(), client);
    picture->setObjectName(QStringLiteral("Picture1"));
    // The remote display takes the keys while it is shown (they go on to the controller); a click gives it the focus.
    picture->setFocusPolicy(Qt::ClickFocus);
    picture->hide();
    Picture1 = picture;

    auto* panel = new platform::ImageBox(picabsImage.image(), client);
    panel->setObjectName(QStringLiteral("picabs"));
    panel->setGeometry(QRect(kovar::WeeklyCalendarView::Position,
                             QSize(kovar::WeeklyCalendarView::Width, kovar::WeeklyCalendarView::Height)));
    panel->hide();
    picabs = panel;
    for (int i = 1; i <= 9; ++i) {
        const kovar::WeeklyCalendarView::Label& l = kovar::WeeklyCalendarView::labels()[i];
        labkal[i] = new QLabel(QString::fromLatin1(l.formCaption), picabs);
        labkal[i]->setObjectName(QStringLiteral("labkal%1").arg(i));
        labkal[i]->move(l.position);
        labkal[i]->adjustSize();
    }
    // The panel's fixed parts: the days at the left edge and the hour scale above the bars.
    const char* days[] = {"MO", "DI", "MI", "DO", "FR", "SA", "SO"};
    const int dayY[] = {76, 101, 126, 152, 177, 202, 226};
    auto fixedLabel = [this](const QString& text, int x, int y) {
        auto* label = new QLabel(text, picabs);
        label->move(x, y);
        label->adjustSize();
    };
    for (int d = 0; d < 7; ++d)
        fixedLabel(QString::fromLatin1(days[d]), d == 0 ? 19 : 20, dayY[d]);
    for (int h = 0; h <= 4; ++h)
        fixedLabel(QString::number(6 * h), 54 + h * (533 - 54) / 4, 50);

    displaySink_ = std::make_unique<DisplaySink>(*this);
    display.setSink(displaySink_.get());
}

kovar::CellSize frmTerminal::cellSize() const
{
    return {cellWidth, cellHeight};
}

void frmTerminal::EmulateRemoteDisplay(const QByteArray& chunk, kovar::Transport transport,
                                       std::optional<qint64> chunkAt)
{
    display.EmulateRemoteDisplay(chunk, transport, chunkAt);
}

void frmTerminal::setRemoteFont(const QFont& font)
{
    Picture1->setFont(font);
    picture1Image.setFont(Picture1->font());
    recomputeCellSize();
}

void frmTerminal::setRemoteFontSize(double size)
{
    QFont font = Picture1->font();
    font.setPointSizeF(size);
    setRemoteFont(font);
}

void frmTerminal::recomputeCellSize()
{
    const kovar::CellSize cell =
        kovar::cellMetrics(kovar::reportedPointSize(Picture1->font()), terminalSettings().charSpacing.toDouble());
    cellWidth = cell.width;
    cellHeight = cell.height;
}

void frmTerminal::clearPicture1()
{
    picture1Image.clear();
    Picture1->update();
}

void frmTerminal::applyRemoteColours(const kovar::RemoteDisplayColours& colours)
{
    setBackColor(Picture1, QColor::fromRgb(colours.background));
    QPalette pal = Picture1->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgb(colours.drawing));
    Picture1->setPalette(pal);
    picture1Image.setColours(colours.background, colours.drawing);
    // A new background shows at once: the surface is cleared to it.
    clearPicture1();
    termfarb->setChecked(colours.termfarbChecked);
}

// --- menus of the display ------------------------------------------------------------------------------------------

namespace {

// The font dialog with a widget's font; the chosen name and size go to the widget and the two settings.
bool chooseFont(QWidget* widget, kovar::Variant& nameSetting, kovar::Variant& sizeSetting, QFont& chosenFont)
{
    const QFont current = widget->font();
    platform::FontChoice choice;
    choice.name = current.family();
    choice.size = current.pointSizeF();
    const std::optional<platform::FontChoice> chosen = platform::Dialogs::instance().fontDialog(choice);
    if (!chosen)
        return false;
    chosenFont = current;
    chosenFont.setFamily(chosen->name);
    chosenFont.setPointSizeF(chosen->size);
    nameSetting = kovar::Variant::fromText(chosen->name);
    sizeSetting = kovar::Variant::fromSingle(float(chosen->size));
    return true;
}

} // namespace

void frmTerminal::zeisa_Click()
{
    kovar::TerminalSettings& t = terminalSettings();
    QFont font;
    if (!chooseFont(Picture1, t.remoteFontName, t.remoteFontSize, font))
        return;
    setRemoteFont(font);
    saveeinst();
}

void frmTerminal::zeisa2_Click()
{
    kovar::TerminalSettings& t = terminalSettings();
    QFont font;
    if (!chooseFont(txtterm, t.terminalFontName, t.terminalFontSize, font))
        return;
    txtterm->setFont(font);
    saveeinst();
}

namespace {

// The input box of a numeric display setting, offering its value: an empty answer (also Cancel) ends it, false. A
// number becomes the setting; any other text is reported with the conversion error's text and the old value stays.
// Either way the setting is then kept within low..high.
template <typename T>
bool askSettingNumber(const QString& prompt, const QString& title, kovar::Variant& setting,
                      platform::Conversion<T> (*convert)(const QString&), kovar::Variant (*store)(T), T low, T high)
{
    const QString answer = platform::inputBox(prompt, title, setting.toString());
    if (answer.isEmpty())
        return false;
    const platform::Conversion<T> value = convert(answer);
    if (value.ok())
        setting = store(value.value);
    else
        platform::msgBox(value.errorText(), platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    if (setting.isAbove(high))
        setting = store(high);
    else if (setting.isBelow(low))
        setting = store(low);
    return true;
}

} // namespace

void frmTerminal::mnuzeiabst_Click()
{
    if (!askSettingNumber<double>(QStringLiteral("Wert für Zeichenabstand Fernbedienung eingeben: (0,75 - 1,25)"),
                                  QStringLiteral("Zeichenabstand Fernbedienung"), terminalSettings().charSpacing,
                                  platform::strictGermanDouble, kovar::Variant::fromDouble, 0.75, 1.25))
        return;
    recomputeCellSize();
    saveeinst();
}

void frmTerminal::mnukorrinv_Click()
{
    if (!askSettingNumber<int16_t>(QStringLiteral("Koorekturwert für inverse Darstellung eingeben: (-5 bis +5)"),
                                   QStringLiteral("Korrekturwert"), terminalSettings().inverseCorrection,
                                   platform::strictGermanInt16, kovar::Variant::fromInteger, -5, 5))
        return;
    saveeinst();
}

void frmTerminal::fernbedauto_Click()
{
    kovar::TerminalSettings& t = terminalSettings();
    t.remoteAutoStart = kovar::Variant::fromInteger(t.remoteAutoStart.isAbove(0) ? 0 : 1);
    fernbedauto->setChecked(t.remoteAutoStart.isAbove(0));
    saveeinst();
}

void frmTerminal::termfarb_Click()
{
    kovar::TerminalSettings& t = terminalSettings();
    t.colourScheme = kovar::Variant::fromInteger(t.colourScheme.isAbove(0) ? 0 : 1);
    applyRemoteColours(kovar::remoteDisplayColours(t.colourScheme));
    saveeinst();
}
