/*
 * Registers both value types with Qt's meta-object system; the static initialiser runs once, even
 * when threads call together.
 */
#include "params_list.h"

namespace tavo {

void register_param_types()
{
    static const bool registered = [] {
        qRegisterMetaType<param_variant>("tavo::param_variant");
        qRegisterMetaType<params_list_t>("tavo::params_list_t");
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace tavo
