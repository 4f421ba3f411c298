/*
 * Copies the entries of kSuiteGstEnvironment into the process environment, overwriting values
 * already set.
 */
#include <testsupport/SuitePlugins.h>

#include <testsupport/SuiteGstEnvironment.h>

#include <cstdlib>

namespace velmo::testsupport {

void UseSuiteGstPlugins() {
    for (const SuiteGstVariable& v : kSuiteGstEnvironment)
        ::setenv(v.name, v.value, 1);
}

}  // namespace velmo::testsupport
