#include "report.h"

#include <stdio.h>
#include <stdlib.h>

const char *const program_name = "huecap";

void die(const char *message)
{
    warn(message);
    exit(255);
}

void warn(const char *message)
{
    fprintf(stderr, "Error: %s\n", message);
}
