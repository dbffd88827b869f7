// The least a game's start to its first frame can cost here: a plain SDL
// program that opens a window of the given size, draws one frame into the
// window's surface, shows it, and waits to be ended. The demo start-up bench
// runs it beside the demo on the same display, each start timed the same way.
// usage: qv-bench-sdl-first-frame WIDTH HEIGHT
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    // The window's surface as the X server's own image, as the engine has it,
    // not a texture of a 3D renderer that would load the desktop's GL driver.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (width <= 0 || height <= 0 || SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window =
        SDL_CreateWindow("first frame", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_HIDDEN);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) return 1;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 40, 60, 90));
    SDL_UpdateWindowSurface(window);
    SDL_ShowWindow(window);
    SDL_UpdateWindowSurface(window);
    SDL_Event event;
    while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
