/*
 * Creates the process's one notifier on the first instance() call.
 */
#include "methodlibraryevents.h"

MethodLibraryEvents *MethodLibraryEvents::instance()
{
    static MethodLibraryEvents events;
    return &events;
}
