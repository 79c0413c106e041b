/* Stands in for the program in the running-program tests: it runs until its
   standard input is closed. */
#include <unistd.h>

int main(void)
{
    char byte;
    while (read(0, &byte, 1) > 0)
    {
    }
    return 0;
}
