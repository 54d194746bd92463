// POSIX flavour of the start-up system services.
#include "platform/system.h"

#include <sys/resource.h>

void RaiseProcessPriority()
{
    // A modestly raised priority, the counterpart of a "high" priority class; refused without privileges.
    setpriority(PRIO_PROCESS, 0, -5);
}

void OpenConsoleOutput()
{
}
