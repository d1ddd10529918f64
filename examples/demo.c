/* gcc -Wall finds a warning and an error here, under an "In function" header. */
#include <stdio.h>

int main(void)
{
    int unused;
    printf("%d\n", 42)
    return 0;
}
