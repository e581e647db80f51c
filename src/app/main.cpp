#include <cstdio>

int main()
{
    std::puts("Quillo: the user interface is not built yet; nothing to start.");
    return 0;
}
