// halvoriavis: the plant visualisation of site A.
#include "engine/VisualisationProgram.h"
#include "siteA/SiteA.h"

int main(int argc, char** argv)
{
    return vis::runVisualisation(argc, argv, vis::siteAConfig());
}
