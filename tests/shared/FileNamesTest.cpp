/*
 * Checks that kovar::cleanFileName turns every character a file name cannot hold into an
 * underscore and keeps all other characters.
 */
#include "shared/FileNames.h"

#include <gtest/gtest.h>

TEST(FileNames, EveryCharacterAFileNameCannotHoldBecomesAnUnderscore)
{
    struct Case {
        QString in;
        QString out;
    };
    // Slashes, backslashes, the colon, wildcards, quotes, angle brackets, the pipe and control
    // bytes including DEL become underscores; dots and umlauts stay.
    const Case cases[] = {
        {QStringLiteral("Heizwerk Süd.dat"), QStringLiteral("Heizwerk Süd.dat")},
        {QStringLiteral("../../etc/passwd.dat"), QStringLiteral(".._.._etc_passwd.dat")},
        {QStringLiteral("c:\\Daten\\a.dat"), QStringLiteral("c__Daten_a.dat")},
        {QStringLiteral("a*b?c\"d<e>f|g.dat"), QStringLiteral("a_b_c_d_e_f_g.dat")},
        {QStringLiteral("Kessel\r\n\t\x01\x7f.dat"), QStringLiteral("Kessel_____.dat")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kovar::cleanFileName(c.in), c.out) << c.in.toStdString();
}
