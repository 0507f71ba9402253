// An operation that holds the line and asks the user first (a file to send, a question) loses its connection while the
// dialog is open: the answer that comes afterwards acts on nothing. Nothing is sent on either line, no progress window
// opens and no further message comes.
#include "PanelFixture.h"

#include "shared/ModuleState.h"


#include <QTimer>

#include <gtest/gtest.h>

#include <cctype>

using kovar::maintenance::MaintenancePanel;
using namespace kovartest;

namespace {

struct AnswerCase {
    const char* name;
    platform::ScriptedDialogs::Kind kind;
    const char* dialog; // the file dialog's title or the question
    // The operation is started by a panel's button, or else by a menu of the main window.
    const char* panel;
    const char* button;
    std::function<void(frmTerminal&)> menu;

    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

const AnswerCase kCases[] = {
    {"stream from the menu", platform::ScriptedDialogs::Kind::File, "Datei senden", nullptr, nullptr,
     [](frmTerminal& w) { w.mnusendtext_Click(1); }},
    {"acknowledged transfer from a panel", platform::ScriptedDialogs::Kind::File, "Datei senden", "frmdelsat",
     "Command1", {}},
    {"stream from a panel", platform::ScriptedDialogs::Kind::File, "Datei senden", "frmorvik2", "Command10", {}},
    {"BATRAM restore's question", platform::ScriptedDialogs::Kind::Message, "Soll Delsa mit Reset gestoppt werden?",
     nullptr, nullptr, [](frmTerminal& w) { w.sendbatdelsa_Click(1); }},
};

class AnswerAfterItsConnectionTest : public PanelTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerAfterItsConnectionTest, ActsOnNothing)
{
    const AnswerCase& c = GetParam();
    frmTerminal& w = startTcp();
    const QString file = this->file(QStringLiteral("programm.txt"), QByteArray(5000, 'x'));

    // The plant drops the connection while the dialog is open; the user answers once the terminal has seen it end.
    bool dropped = false;
    bool seenToEnd = false;
    QObject::connect(&w.Winsock1, &platform::TcpSocket::closed, &w, [&] { seenToEnd = true; });
    platform::ScriptedDialogs::Expectation e;
    e.kind = c.kind;
    e.text = QString::fromUtf8(c.dialog);
    e.result = platform::MsgResult::Yes;
    e.answerText = file;
    e.answerWhen = [&] {
        if (!dropped) {
            dropped = true;
            plant.dropSession();
            return false;
        }
        return seenToEnd;
    };
    dialogs->expect(e);
    serialSent.clear();
    tcpSent.clear();
    // Whether a progress window ever shows.
    bool progressShown = false;
    QTimer progressWatch;
    QObject::connect(&progressWatch, &QTimer::timeout, [&] {
        if (frmCancelSend* f = frmCancelSend::existing(); f && f->isVisible())
            progressShown = true;
    });
    progressWatch.start(0);

    if (c.panel)
        control(panel(QString::fromLatin1(c.panel)), c.button)->click();
    else
        c.menu(w);
    ASSERT_EQ(dialogs->pending(), 0);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dialogs->shown().size(), 1) << dialogs->shownTexts().join(u'|').toStdString();
    EXPECT_EQ(sentOnSerial(), QByteArray()) << "nothing went to the other line";
    EXPECT_EQ(tcpSent.bytes(), QByteArray());
    EXPECT_FALSE(progressShown) << "no progress window";
    EXPECT_FALSE(kovar::ControllerOperationGate::instance().busy());
}

INSTANTIATE_TEST_SUITE_P(Operations, AnswerAfterItsConnectionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
