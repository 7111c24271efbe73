#include <cstdio>

int main() {
    std::puts("engine: start-up");
    return 0;
}
