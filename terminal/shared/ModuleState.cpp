/*
 * Gives the run's single ModuleState, created at the first call.
 */
#include "shared/ModuleState.h"

namespace kovar {

ModuleState& moduleState()
{
    static ModuleState state;
    return state;
}

} // namespace kovar
