/*
 * Passes the command line to runLumaxis and returns its result as the exit code.
 */
#include "app/start/Lumaxis.h"

int main(int argc, char **argv)
{
    return runLumaxis(argc, argv);
}
