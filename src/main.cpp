#include "app/Lumaxis.h"

int main(int argc, char **argv)
{
    return runLumaxis(argc, argv);
}
