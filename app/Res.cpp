// Unit Res: resource strings through the current resource module.
#include "Res.h"

#include <os/LanguageModule.h>

namespace velmo::app {

QString LoadResString(ResStringId id) {
    return os::ResString(id.name);
}

}  // namespace velmo::app
