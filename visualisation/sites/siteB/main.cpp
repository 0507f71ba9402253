// kerrowvis: the plant visualisation of site B.
#include "engine/VisualisationProgram.h"
#include "siteB/SiteB.h"

int main(int argc, char** argv)
{
    return vis::runVisualisation(argc, argv, vis::siteBConfig());
}
