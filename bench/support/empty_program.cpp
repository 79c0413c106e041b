// The start-up benchmark's yardstick: a program that does nothing, linked
// with every shared library the program is, so that loading them counts on
// both sides.
int main()
{
    return 0;
}
