/*
 * Runs the application; a broken assumption escaping it is reported and exits with 101.
 */
#include "common/broken_assumption.h"
#include "src/application.h"

int main(int argc, char** argv) {
    try {
        run_application(argc, argv);
    } catch (const common::BrokenAssumption& error) {
        common::report_broken_assumption(error);
        return 101;
    }
}
