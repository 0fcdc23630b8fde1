/*
 * Holds the process-wide flag in an atomic and emits changed() only from a report whose exchange
 * found a different value.
 */
#include "reachability.h"

namespace store_engine {

reachability &reachability::instance()
{
    static reachability the_word;
    return the_word;
}

void reachability::report(bool reachable)
{
    reachability &r = instance();
    if (r.reachable_.exchange(reachable) != reachable)
        emit r.changed(reachable);
}

bool reachability::reachable()
{
    return instance().reachable_.load();
}

} // namespace store_engine
