// The entry of the kamview program.
#include "Startup.h"

int main(int argc, char** argv) {
    return velmo::app::RunKamview(argc, argv);
}
