#include "shared/PhoneBookHooks.h"

namespace kovar {

PhoneBookHooks& phoneBookHooks()
{
    static PhoneBookHooks hooks;
    return hooks;
}

} // namespace kovar
