/*
 * Starts the program by passing the arguments to LumenquayApp::run and returning its result.
 */
#include "app/lumenquayapp.h"

int main(int argc, char *argv[])
{
    return LumenquayApp::run(argc, argv);
}
