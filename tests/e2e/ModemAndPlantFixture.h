#pragma once

#include "support/DialSetUp.h"
#include "support/LinkedFrameFixture.h"
#include "support/RemoteScreenText.h"

#include "phonebook/frmtelefon.h"

#include "controller-sim/ControllerAnswers.h"
#include "controller-sim/HayesModem.h"
#include "controller-sim/SimController.h"

#include "shared/PhoneBook.h"

#include <QPushButton>
#include <QTest>

namespace kovartest {

namespace modemandplant {


inline const QString kStartQuestion = QStringLiteral("Soll die Fernbedienung gestartet werden");

// The rows of the test's phone book.
enum Row { HostPlant = 0, ModemPlant = 1, OtherModemPlant = 2 };
inline const QByteArray kOtherNumber = "0 44 12 90";

inline sim::ControllerAnswers::Config named(const QByteArray& plantName, int screenGapMs = 200)
{
    sim::ControllerAnswers::Config config;
    config.plantName = plantName;
    config.pieceGapMs = screenGapMs;
    return config;
}

} // namespace modemandplant

// The main window against the simulated modem on COM1, with a plant's controller behind it, and a plant over TCP/IP,
// with a phone book of the three: the plant over TCP/IP and two plants behind modems.
class ModemAndPlantTest : public LinkedFrameTest {
protected:
    // `screenGapMs`: how long the controllers wait between their "*FERNBED" and their start screen.
    explicit ModemAndPlantTest(int screenGapMs = 200)
        : modemAnswers(modemController, modemandplant::named("Anlage Nord", screenGapMs))
        , plantAnswers(plantController, modemandplant::named("Anlage Netz", screenGapMs))
    {
    }

    void SetUp() override
    {
        LinkedFrameTest::SetUp();
        kovar::resetPhoneBook();
        qputenv("KOVAR_TCP1100", QByteArray::number(plant.port()));
        sim::chain(plant, {&plantController});
    }

    void TearDown() override
    {
        LinkedFrameTest::TearDown();
        kovar::resetPhoneBook();
        qunsetenv("KOVAR_TCP1100");
    }

    // The modem on COM1, with the plant's controller behind it, "+++" without guard times.
    void modemOnCom1() { kovartest::modemWithPlant(pty, modem, modemController); }

    // The terminal on its port, with the phone book's file and the settings its settings area shows. With
    // `protocolFiles` each row has a protocol file of its own, which takes entries (protocolOf reads it).
    frmTerminal& begin(bool protocolFiles = false)
    {
        EXPECT_TRUE(startWithPortOpen());
        kovartest::dialSettings(0, false);
        kovar::NetworkSettings& n = kovar::settings().network;
        n.defaultTcpPort = kovar::Variant::fromText(QStringLiteral("23"));
        n.autoLogin = kovar::Variant::fromBoolean(false);
        const auto fileOf = [&](modemandplant::Row row) {
            if (!protocolFiles)
                return QString();
            EXPECT_TRUE(kovartest::writeFileBytes(protocolFileOf(row), kCreated));
            return protocolFileOf(row);
        };
        EXPECT_TRUE(kovartest::storePhoneBookRows(
            home.path(),
            {{modemandplant::HostPlant, "Anlage Netz", "127.0.0.1", "port 1100", fileOf(modemandplant::HostPlant)},
             {modemandplant::ModemPlant, "Anlage Nord", "0 57 21, 123", "Modemzugang", fileOf(modemandplant::ModemPlant)},
             {modemandplant::OtherModemPlant, "Anlage West", modemandplant::kOtherNumber, "Modemzugang",
              fileOf(modemandplant::OtherModemPlant)}}));
        return *window;
    }

    QString protocolFileOf(modemandplant::Row row) const
    {
        return home.filePath(QStringLiteral("protokoll%1.txt").arg(int(row)));
    }
    // What the row's protocol file holds behind its creation line.
    QByteArray protocolOf(modemandplant::Row row) const
    {
        return kovartest::fileBytes(protocolFileOf(row)).mid(kCreated.size());
    }
    static inline const QByteArray kCreated = "neu angelegt am:  01.12.2026\r\n";

    // Selects a row with the mouse and presses "Wählen".
    static void dial(frmtelefon& book, modemandplant::Row row)
    {
        QTest::mouseClick(book.Picture1[row], Qt::LeftButton);
        ASSERT_EQ(kovar::moduleState().selectedEntryIndex, int(row));
        book.Command1->click();
    }

    // Dials `row` from the phone book, answers the question after the connect with Yes and waits until the
    // controller's start screen shows.
    void remoteOperationWith(modemandplant::Row row, sim::SimController& controller, const QByteArray& plantName)
    {
        dialogs->expectMessage(modemandplant::kStartQuestion, platform::MsgResult::Yes);
        dial(showPhoneBook(), row);
        ASSERT_TRUE(waitUntil([&] {
            return controller.commandLines().contains("FERNBED") && screenShows(plantName);
        })) << terminalText().toStdString();
        ASSERT_TRUE(window->link.fields.remoteActive());
    }

    bool screenShows(const QByteArray& text) const
    {
        return QByteArray::fromStdString(kovartest::layer(window->screenBuffer, 0)).contains(text);
    }

    sim::HayesModem modem;
    sim::SimController modemController;
    sim::SimController plantController;
    sim::ControllerAnswers modemAnswers;
    sim::ControllerAnswers plantAnswers;
};

} // namespace kovartest
