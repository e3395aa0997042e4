// The system and machine names of the user agent, from uname.
#include <sys/utsname.h>

#include "update/http/user_agent.h"

namespace nimbrel {

std::string BuildUserAgent() {
    utsname names{};
    if (uname(&names) != 0) return ComposeUserAgent("Linux", "unknown");
    return ComposeUserAgent(std::string("Linux ") + names.release, ArchitectureName(names.machine));
}

}  // namespace nimbrel
