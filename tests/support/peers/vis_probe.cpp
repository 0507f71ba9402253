// kovar-vis-probe (site A) and kovar-vis-probe-b (site B): a visualisation program as delivered, which also keeps what
// its window showed at the end of every parse and, at its end, writes that into the file named by KOVAR_VIS_PROBE_OUT,
// for the end-to-end tests.
//
// One section per parse, in order, each line a field of its own (UTF-8, LF):
//   block|<the block number behind the end mark; empty for a text without one>
//   caption|<control>|<text>            every display field, by object name ("aitx_1")
//   status|<array>|<index>|<0 or 1>     every element of every status array
//   label|<name>|<text>                 the day/night labels (abstx1 to abstx4 at site A, abstx1 at site B)
//   fault|<line>                        the fault window's text, line by line
//   report|<line>                       the counter report, line by line (site A)
#include "engine/Controls.h"
#include "engine/VisualisationProgram.h"
#include "engine/frmsceno.h"
#if defined(KOVAR_VIS_PROBE_SITE_B)
#include "siteB/SiteB.h"
#else
#include "siteA/SiteA.h"
#endif

#include "platform/Dde.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

QByteArray shown;

void addLines(const char* kind, const QString& text)
{
    for (const QString& line : text.split(QStringLiteral("\r\n")))
        shown += QByteArray(kind) + '|' + line.toUtf8() + '\n';
}

void keep(frmsceno& form)
{
    const QByteArray& block = form.txttovis();
    const qsizetype end = block.lastIndexOf("VISEND");
    shown += "block|" + (end < 0 ? QByteArray() : block.mid(end + 6)) + '\n';
    for (auto array = form.controlArrays.cbegin(); array != form.controlArrays.cend(); ++array)
        for (const QLabel* label : array.value())
            shown += "caption|" + label->objectName().toUtf8() + '|' + label->text().toUtf8() + '\n';
    for (const char* name : {"heatingPumpOn", "boilerPumpOn", "burnerOn", "enginePumpOn", "engineRunning",
                             "loadingPumpOn", "feedPumpOn", "circulationPumpOn", "binaryInput",
                             "engineHeatingPumpOn", "engineWaterPumpOn"}) {
        const std::vector<bool>& states = *form.statusArrays.array(QLatin1String(name));
        for (size_t i = 0; i < states.size(); ++i)
            shown += "status|" + QByteArray(name) + '|' + QByteArray::number(qulonglong(i)) + '|'
                + (states[i] ? '1' : '0') + '\n';
    }
    QList<QLabel*> dayNight = form.findChildren<QLabel*>(QRegularExpression(QStringLiteral("^abstx\\d$")));
    std::sort(dayNight.begin(), dayNight.end(),
              [](const QLabel* a, const QLabel* b) { return a->objectName() < b->objectName(); });
    for (const QLabel* label : std::as_const(dayNight))
        shown += "label|" + label->objectName().toUtf8() + '|' + label->text().toUtf8() + '\n';
    addLines("fault", form.textstoerzeig->text());
    if (form.textzaehl)
        addLines("report", form.textzaehl->text());
}

} // namespace

int main(int argc, char** argv)
{
#if defined(KOVAR_VIS_PROBE_SITE_B)
    vis::SiteConfig site = vis::siteBConfig();
#else
    vis::SiteConfig site = vis::siteAConfig();
#endif
    const auto closingSteps = site.closingSteps;
    site.closingSteps = [closingSteps](frmsceno& form) {
        closingSteps(form);
        keep(form);
    };
    frmsceno::setExitHook([](int exitCode) {
        QFile out(qEnvironmentVariable("KOVAR_VIS_PROBE_OUT"));
        if (out.open(QIODevice::WriteOnly))
            out.write(shown);
        out.close();
        platform::dde::flushAll();
        std::fflush(nullptr);
        std::_Exit(exitCode);
    });
    return vis::runVisualisation(argc, argv, site);
}
