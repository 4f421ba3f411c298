// The GStreamer plugins of the suite for a program that CTest does not start
// (the benchmarks): the same plugin folder and registry as the tests, so that
// what is installed besides cannot change what is measured.
#pragma once

namespace velmo::testsupport {

// Sets the suite's GStreamer variables in this process, replacing any given;
// call it before GStreamer is initialised. Programs started afterwards
// inherit them.
void UseSuiteGstPlugins();

}  // namespace velmo::testsupport
