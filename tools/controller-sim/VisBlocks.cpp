#include "controller-sim/VisBlocks.h"

#include <QList>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace sim {

namespace {

// A value of hundredths that does not lie halfway at the decimals it is shown with (mode 0: whole numbers, mode 1: one
// decimal, mode 2: all of them).
long long clearOfHalfway(long long hundredths, int mode)
{
    const long long a = std::llabs(hundredths);
    if ((mode == 0 && a % 100 == 50) || (mode == 1 && a % 10 == 5))
        return hundredths + 1;
    return hundredths;
}

// The index of a record: three digits behind a two-letter tag, two behind a three-letter one and behind "GR ".
QByteArray head(const char* tag, int index)
{
    char buf[16];
    const QByteArray t(tag);
    if (t == "GR")
        std::snprintf(buf, sizeof buf, "GR %02d", index);
    else if (t.size() == 2)
        std::snprintf(buf, sizeof buf, "%s%03d", tag, index);
    else
        std::snprintf(buf, sizeof buf, "%s%02d", tag, index);
    return buf;
}

QByteArray signedField(long long v, int width)
{
    char buf[32];
    if (v < 0)
        std::snprintf(buf, sizeof buf, "-%0*lld", width - 1, -v);
    else
        std::snprintf(buf, sizeof buf, "%0*lld", width, v);
    return buf;
}

class Block {
public:
    explicit Block(int n) : n_(n) {}

    // base + the block's step, kept inside a range of `span` hundredths.
    long long moving(long long base, long long step, long long span) const { return base + (n_ * step) % span; }

    void analog(const char* tag, int index, int mode, int unit, long long hundredths)
    {
        char tail[16];
        std::snprintf(tail, sizeof tail, " %d %02d", mode, unit);
        out_ += head(tag, index) + tail + signedField(clearOfHalfway(hundredths, mode), 7) + "\r\n";
    }
    void status(const char* tag, int index, bool on)
    {
        out_ += head(tag, index) + " 0 00" + (on ? "1" : "0") + "\r\n";
    }
    void counter(int index, int mode, long long value)
    {
        char buf[40];
        std::snprintf(buf, sizeof buf, "ZZ%03d %d 08%010lld\r\n", index, mode, value);
        out_ += buf;
    }
    void engine(int index, long long raw)
    {
        char buf[32];
        std::snprintf(buf, sizeof buf, "BH%03d 0 00%05lld\r\n", index, raw);
        out_ += buf;
    }
    void fault(int digits, int number, const QByteArray& text16)
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "STOE%0*d", digits, number);
        out_ += QByteArray(buf) + text16.leftJustified(16, ' ', true) + "\r\n";
    }
    void end(bool esc) { out_ += esc ? QByteArray("\x1b\x1bv") : QByteArray("VISEND"); }

    int n() const { return n_; }
    const QByteArray& bytes() const { return out_; }

private:
    int n_;
    QByteArray out_;
};

// What differs between the two plants' blocks.
struct Plant {
    int faultDigits;
    QList<int> analogInputs;
    int producers;           // PT and DF members 1..n
    int pumpPressures;       // UDR members 1..n
    QList<int> gasPowers;    // PDI members
    int firstOutput, lastOutput; // AA members
    int mixers;              // MS members 1..n
    int heatingPumps;        // PH members 1..n
    QList<int> loadingPumps; // LP members
    int dayNightFirst, dayNightLast; // BI members for day or night of the circuits
    QList<int> setPoints;    // HKT members
};

// Everything up to the engine data and the counters, in list order.
void plantRecords(Block& b, const Plant& p)
{
    // The fault texts hold no two capitals that make a tag.
    b.fault(p.faultDigits, 7, "Kesselst\x94rung");
    for (int i : p.analogInputs) {
        if (i == 32)
            b.analog("AI", i, 2, 2, b.moving(200, 3, 40));
        else if (i == 1)
            b.analog("AI", i, 1, 1, b.moving(-500, 37, 2000)); // outside, below zero at first
        else
            b.analog("AI", i, 1, 1, b.moving(2000 + 100 * i, 13 + i, 900));
    }
    b.analog("TH", 1, 1, 1, b.moving(7000, 21, 600));
    b.analog("TH", 2, 1, 1, 7200);
    b.analog("GA", 1, 2, 3, b.moving(125, 1, 20));
    b.analog("PKT", 1, 0, 4, b.moving(4500, 110, 2000));
    for (int i = 1; i <= p.producers; ++i)
        b.analog("PT", i, 1, 4, b.moving(2530 + 40 * i, 17 * i, 800));
    for (int i = 1; i <= p.producers; ++i)
        b.analog("DF", i, 2, 5, b.moving(125 + 10 * i, 3 * i, 90));
    for (int i = 1; i <= p.pumpPressures; ++i)
        b.analog("UDR", i, 2, 6, b.moving(450 + 20 * i, 7, 100));
    for (int i : p.gasPowers)
        b.analog("PDI", i, 0, 4, b.moving(1000 + 300 * i, 170 + 10 * i, 3000));
    b.analog("PBE", 1, 1, 4, b.moving(850, 23, 300));
    b.analog("PBH", 1, 1, 4, b.moving(550, 11, 200));
    b.analog("PBZ", 1, 1, 4, b.moving(300, 19, 200));
    b.analog("PEI", 1, 1, 4, b.moving(0, 7, 100));
    for (int i = p.firstOutput; i <= p.lastOutput; ++i)
        b.analog("AA", i, 1, 7, b.moving(5000, 130 * (i - p.firstOutput + 1), 5000));
    for (int i = 1; i <= p.mixers; ++i)
        b.analog("MS", i, 0, 7, b.moving(4500, 300 * i, 5000));
    for (int i = 1; i <= p.heatingPumps; ++i)
        b.status("PH", i, (b.n() + i) % 2 == 0);
    b.status("KPU", 1, true);
    b.status("KL", 1, b.n() % 3 != 0);
    b.status("BPU", 1, true);
    b.status("BL", 1, b.n() % 4 != 0);
    for (int i : p.loadingPumps)
        b.status("LP", i, i != 3 && (i != 4 || b.n() % 2 == 1));
    b.status("SP", 1, true);
    b.status("ZP", 1, true);
    b.status("SG", 0, false);
    b.status("BI", 35, false);
    b.status("BI", 66, true);
    for (int i = p.dayNightFirst; i <= p.dayNightLast; ++i)
        b.status("BI", i, (b.n() + i) % 2 == 1);
}

void setPoints(Block& b, const Plant& p)
{
    for (int i : p.setPoints)
        b.analog("HKT", i, 1, 1, 2100 + 20 * i);
    b.analog("BWT", 1, 1, 1, 6000);
    b.analog("GR", 1, 2, 2, 150);
}

void siteA(Block& b)
{
    QList<int> inputs;
    for (int i = 0; i <= 44; ++i)
        if (i < 29 || i > 31)
            inputs.append(i);
    const Plant plant{2, inputs, 9, 3, {3, 4}, 21, 26, 3, 4, {1, 3, 4}, 110, 113, {1, 2, 3, 4, 7}};
    plantRecords(b, plant);
    for (int base : {0, 30, 60})
        for (int i = 1; i <= 19; ++i)
            b.counter(base + i, 1, 125 + 1000LL * i + base * 37LL + b.n() * 10LL);
    setPoints(b, plant);
}

void siteB(Block& b)
{
    const Plant plant{3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 32}, 5, 1, {14, 15},
                      9, 13, 1, 1, {1}, 110, 110, {1, 2}};
    plantRecords(b, plant);
    // Engine data: raw values whose last shown digit is never a halfway case.
    b.engine(7, 1234 + 10 * (b.n() % 7));
    for (int i = 9; i <= 21; ++i)
        if (i != 11 && i != 12)
            b.engine(i, 4012 + 10 * i + 10 * (b.n() % 5));
    for (const auto& [index, raw] : {std::pair{22, 4501}, {23, 250}, {24, 312}, {25, 42}, {27, 4501}, {28, 3902},
                                     {29, 1500}, {30, 121}, {31, 87}, {32, 333}, {33, 6}, {34, 450}, {35, 501},
                                     {36, 125}, {37, 41}})
        b.engine(index, raw + (index == 29 || index == 34 ? b.n() % 50 : 0));
    for (int i = 1; i <= 10; ++i)
        b.counter(i, 0, 12341 + 1000LL * i + b.n() * 10LL);
    setPoints(b, plant);
}

} // namespace

QByteArray visBlock(VisSite site, int n, bool escEnd)
{
    Block b(n);
    if (site == VisSite::A)
        siteA(b);
    else
        siteB(b);
    b.end(escEnd);
    return b.bytes();
}

} // namespace sim
