/*
 * Passes the arguments to huecap_main and exits with its result.
 */
#include "driver.h"

int main(int argc, char **argv)
{
    return huecap_main(argc, argv);
}
