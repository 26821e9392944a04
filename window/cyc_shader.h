// Drawing the game picture through a GLSL shader (one ".glsl" file with both stages, or a
// one-pass ".glslp" preset) inside SDL's "opengl" renderer, leaving its OpenGL state as found.
// Main thread only.
#pragma once

#include <SDL.h>
#include <stddef.h>
#include <stdint.h>

struct cyc_shader;

// Shader presets are always offered.
int cyc_shader_available();
// Null when the renderer is not OpenGL 3.3 or later, or the file is unusable.
cyc_shader* cyc_shader_create(SDL_Renderer* renderer, const char* path);
// Draws texture into rect (logical renderer coordinates); 0 without drawing when the pass cannot run.
int cyc_shader_draw(cyc_shader* shader, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture,
                    const SDL_Rect* rect, int linear);
// context_lost: the OpenGL objects are already gone with the device.
void cyc_shader_destroy(cyc_shader* shader, int context_lost);

// A preset's pass settings: filter 0 (follow the window) or the GL filter, the GL wrap mode, and
// the shader file named by "shader0" (refused when it does not fit the buffer). False for a refused
// preset.
bool cyc_shader_parse_preset(const char* text, size_t size, uint32_t* filter, uint32_t* wrap, char* shader0,
                             size_t shader0_size);
// The shader source for path (".glsl" as it is, ".glslp" through its preset), NUL-terminated and
// freed with free(); null when refused.
char* cyc_shader_load_preset(const char* path, uint32_t* filter, uint32_t* wrap);
