#pragma once

// Starts the program: builds the application object, shows the main window and runs until it closes.
int runLumaxis(int argc, char **argv);
