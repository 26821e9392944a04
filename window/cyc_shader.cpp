/*
 * Loads a GLSL source, either directly or through a one-pass preset, links it into an OpenGL
 * program and draws one SDL texture with it. Parsing a preset yields a filter, a wrap mode and a
 * file name, loading follows that name to the source, and creation compiles the source once per
 * stage. Creation also fetches the OpenGL entry points into the record that holds the object
 * names, and the later calls go through that record. Drawing and deleting objects both require the
 * context that was current at creation. Drawing changes state that SDL's renderer relies on, so it
 * reads that state first and puts it back afterwards.
 */
#include "window/cyc_shader.h"

#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// 131072 bytes; a file of exactly this size is still accepted.
constexpr size_t kMaxFile = 0x20000;
constexpr size_t kMaxPath = 1024;

// Reads a whole file of 1 to kMaxFile bytes, NUL-terminated; null otherwise.
char* read_file(const char* path, size_t* size) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  // The loop may read up to kMaxFile + 1 bytes, which is how an oversized file is told from one
  // that just fits. The terminator is written only for accepted sizes, so its index is at most
  // kMaxFile.
  char* buf = static_cast<char*>(std::malloc(kMaxFile + 2));
  size_t n = 0;
  if (buf) {
    size_t got;
    while (n <= kMaxFile && (got = std::fread(buf + n, 1, kMaxFile + 1 - n, f)) > 0) n += got;
  }
  // A read error ends the loop just as the end of the file does, so the flag tells them apart; it
  // must be read before the stream is closed.
  const bool error = std::ferror(f) != 0;
  std::fclose(f);
  if (!buf || error || n < 1 || n > kMaxFile) {
    std::free(buf);
    return nullptr;
  }
  buf[n] = '\0';
  if (size) *size = n;
  return buf;
}

// Carriage return counts as blank so that files with CRLF line ends parse the same; the newline
// itself is removed by the line splitting.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Works on the half-open range b to e; a range of blanks only gives an empty string.
std::string trim(const char* b, const char* e) {
  while (b < e && blank(*b)) ++b;
  while (e > b && blank(e[-1])) --e;
  return std::string(b, e);
}

}  // namespace

// Reads "key = value" lines and is strict on purpose of the result: an unknown key or an
// unsupported value refuses the whole preset instead of drawing it differently from what it asks.
// A repeated key takes its last value. The lines shaders = 1, shader0 = "a.glsl" and
// filter_linear0 = true give GL_LINEAR, GL_CLAMP_TO_EDGE and a.glsl.
bool cyc_shader_parse_preset(const char* text, size_t size, uint32_t* filter, uint32_t* wrap, char* shader0,
                             size_t shader0_size) {
  uint32_t f = 0, w = GL_CLAMP_TO_EDGE;
  std::string shaders, file;
  const char* end = text + size;
  for (const char* p = text; p < end;) {
    // The search is bounded by size, and a last line without a newline runs to the end of the
    // text.
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    const char* stop = nl ? nl : end;
    const std::string line = trim(p, stop);
    p = nl ? nl + 1 : end;
    if (line.empty() || line[0] == '#') continue;
    // The first "=" splits the line, so later ones belong to the value.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = trim(line.data(), line.data() + eq);
    std::string value = trim(line.data() + eq + 1, line.data() + line.size());
    // Only a pair of quotes is removed; the size test keeps a single quote character from counting
    // as both ends. Blanks inside the quotes survive.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (key == "shaders") {
      shaders = value;
    } else if (key == "shader0") {
      file = value;
    } else if (key == "filter_linear0") {
      if (value == "true")
        f = GL_LINEAR;
      else if (value == "false")
        f = GL_NEAREST;
      else
        return false;
    } else if (key == "wrap_mode0") {
      if (value == "clamp_to_border")
        w = GL_CLAMP_TO_BORDER;
      else if (value == "clamp_to_edge")
        w = GL_CLAMP_TO_EDGE;
      else
        return false;
    } else if (key == "scale_type0") {
      // The two scale keys are accepted only with the values that match what drawing does, which
      // is one pass that fills the target rectangle.
      if (value != "viewport") return false;
    } else if (key == "scale0") {
      if (value != "1" && value != "1.0") return false;
    } else {
      return false;
    }
  }
  // Both keys are mandatory: a preset that omits "shaders" is refused like one that asks for
  // several passes.
  if (shaders != "1" || file.empty()) return false;
  // A name cut to the buffer would load a different file.
  if (shader0 && file.size() >= shader0_size) return false;
  // Nothing can fail from here on, so a refused preset leaves the caller's values untouched.
  if (filter) *filter = f;
  if (wrap) *wrap = w;
  if (shader0 && shader0_size) std::snprintf(shader0, shader0_size, "%s", file.c_str());
  return true;
}

// The extension decides the route and is compared with case. filter and wrap are written only when
// a preset and its source were both read; a plain ".glsl" leaves them alone, so callers must set
// their defaults beforehand.
char* cyc_shader_load_preset(const char* path, uint32_t* filter, uint32_t* wrap) {
  if (!path) return nullptr;
  const char* dot = std::strrchr(path, '.');
  if (!dot) return nullptr;
  const bool glsl = std::strcmp(dot, ".glsl") == 0, preset = std::strcmp(dot, ".glslp") == 0;
  if (!glsl && !preset) return nullptr;
  size_t size = 0;
  char* text = read_file(path, &size);
  // Covers two results: null after a failed read, or the plain source, whose buffer now belongs to
  // the caller.
  if (!text || glsl) return text;
  char shader0[kMaxPath];
  uint32_t f = 0, w = GL_CLAMP_TO_EDGE;
  const bool ok = cyc_shader_parse_preset(text, size, &f, &w, shader0, sizeof shader0);
  std::free(text);
  if (!ok) return nullptr;
  // The shader file is relative to the preset's folder.
  const char* slash = std::strrchr(path, '/');
  const char* back = std::strrchr(path, '\\');
  // Whichever separator comes last in the path ends the folder part.
  if (back && (!slash || back > slash)) slash = back;
  // The prefix keeps its separator: "shaders/a.glslp" gives 8, and "shaders/" is joined with the
  // name from the preset. Without a separator the name stands alone.
  const int prefix = slash ? int(slash - path + 1) : 0;
  char full[kMaxPath];
  const int n = std::snprintf(full, sizeof full, "%.*s%s", prefix, path, shader0);
  // snprintf returns the length it needed, so a value at or above the buffer size means the path
  // was cut.
  if (n < 0 || size_t(n) >= sizeof full) return nullptr;
  // The named file is taken as shader source whatever its extension, so one preset cannot lead to
  // another.
  char* source = read_file(full, nullptr);
  if (source) {
    if (filter) *filter = f;
    if (wrap) *wrap = w;
  }
  return source;
}

int cyc_shader_available() { return 1; }

// --- the OpenGL pass ---

namespace {

// One row per OpenGL function: return type, name and arguments. The list is expanded once into the
// fields of cyc_shader and once into the loader, so a row added here gets both a pointer and its
// lookup.
#define CYC_GL_FUNCTIONS(X)                                                                \
  X(const GLubyte*, glGetString, (GLenum))                                                 \
  X(void, glGetIntegerv, (GLenum, GLint*))                                                 \
  X(GLboolean, glIsEnabled, (GLenum))                                                      \
  X(void, glEnable, (GLenum))                                                              \
  X(void, glDisable, (GLenum))                                                             \
  X(void, glActiveTexture, (GLenum))                                                       \
  X(void, glBindTexture, (GLenum, GLuint))                                                 \
  X(void, glViewport, (GLint, GLint, GLsizei, GLsizei))                                    \
  X(GLuint, glCreateShader, (GLenum))                                                      \
  X(void, glShaderSource, (GLuint, GLsizei, const GLchar* const*, const GLint*))           \
  X(void, glCompileShader, (GLuint))                                                       \
  X(void, glGetShaderiv, (GLuint, GLenum, GLint*))                                         \
  X(void, glGetShaderInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                        \
  X(void, glDeleteShader, (GLuint))                                                        \
  X(GLuint, glCreateProgram, ())                                                           \
  X(void, glAttachShader, (GLuint, GLuint))                                                \
  X(void, glBindAttribLocation, (GLuint, GLuint, const GLchar*))                           \
  X(void, glLinkProgram, (GLuint))                                                         \
  X(void, glGetProgramiv, (GLuint, GLenum, GLint*))                                        \
  X(void, glGetProgramInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                       \
  X(void, glUseProgram, (GLuint))                                                          \
  X(void, glDeleteProgram, (GLuint))                                                       \
  X(GLint, glGetUniformLocation, (GLuint, const GLchar*))                                  \
  X(void, glUniform1i, (GLint, GLint))                                                     \
  X(void, glUniform2f, (GLint, GLfloat, GLfloat))                                          \
  X(void, glGenVertexArrays, (GLsizei, GLuint*))                                           \
  X(void, glBindVertexArray, (GLuint))                                                     \
  X(void, glDeleteVertexArrays, (GLsizei, const GLuint*))                                  \
  X(void, glGenBuffers, (GLsizei, GLuint*))                                                \
  X(void, glBindBuffer, (GLenum, GLuint))                                                  \
  X(void, glBufferData, (GLenum, GLsizeiptr, const void*, GLenum))                         \
  X(void, glDeleteBuffers, (GLsizei, const GLuint*))                                       \
  X(void, glVertexAttribPointer, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)) \
  X(void, glEnableVertexAttribArray, (GLuint))                                             \
  X(void, glGenSamplers, (GLsizei, GLuint*))                                               \
  X(void, glBindSampler, (GLuint, GLuint))                                                 \
  X(void, glSamplerParameteri, (GLuint, GLenum, GLint))                                    \
  X(void, glDeleteSamplers, (GLsizei, const GLuint*))                                      \
  X(void, glDrawArrays, (GLenum, GLint, GLsizei))

}  // namespace

// Allocated zeroed, and an object name of 0 means "not created"; free_objects relies on that to
// clean up after a partly finished creation.
struct cyc_shader {
#define CYC_GL_FIELD(ret, name, args) ret(APIENTRY* name) args;
  CYC_GL_FUNCTIONS(CYC_GL_FIELD)
#undef CYC_GL_FIELD
  SDL_GLContext context;
  GLuint program, vao, vbo, sampler;
  // Uniform locations; -1 stands for a uniform the linked program does not use, and OpenGL ignores
  // writes to it.
  GLint u_texture, u_input, u_texture_size, u_output, u_frame_count, u_frame_direction;
  // 0 leaves the choice to the linear argument of each draw; otherwise a GL filter from the
  // preset.
  uint32_t filter;
  uint32_t wrap;
  int32_t frame_count;
};

namespace {

// Needs a current context, because on some platforms the addresses depend on it. Stops at the
// first function that is not found, leaving the remaining pointers null.
bool load_functions(cyc_shader* s) {
#define CYC_GL_LOAD(ret, name, args)                                           \
  s->name = reinterpret_cast<decltype(s->name)>(SDL_GL_GetProcAddress(#name)); \
  if (!s->name) return false;
  CYC_GL_FUNCTIONS(CYC_GL_LOAD)
#undef CYC_GL_LOAD
  return true;
}

// Compiles one stage out of a source that holds both; the define selects the part. GLSL wants
// "#version" ahead of everything but comments and blanks, so the define is slipped in after that
// line: "#version 330", "#define VERTEX", then the rest. A source that does not begin with the
// directive gets version 130. Returns 0 after logging a compile failure.
GLuint compile(cyc_shader* s, GLenum stage, const char* source, const char* define) {
  const GLuint obj = s->glCreateShader(stage);
  if (!obj) return 0;
  std::string version = "#version 130\n";
  const char* rest = source;
  if (std::strncmp(source, "#version ", 9) == 0) {
    if (const char* nl = std::strchr(source, '\n')) {
      version.assign(source, size_t(nl - source + 1));
      rest = nl + 1;
    }
  }
  // The null length array below makes OpenGL read each part up to its terminator.
  const GLchar* parts[3] = {version.c_str(), define, rest};
  s->glShaderSource(obj, 3, parts, nullptr);
  s->glCompileShader(obj);
  GLint ok = 0;
  s->glGetShaderiv(obj, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[513] = "";
    s->glGetShaderInfoLog(obj, 512, nullptr, log);
    log[512] = '\0';
    std::fprintf(stderr, "[Video shader] compile: %s\n", log);
    s->glDeleteShader(obj);
    return 0;
  }
  return obj;
}

// The context that owns the objects must be current. The names are zeroed afterwards, so a second
// call deletes nothing.
void free_objects(cyc_shader* s) {
  if (s->sampler) s->glDeleteSamplers(1, &s->sampler);
  if (s->vbo) s->glDeleteBuffers(1, &s->vbo);
  if (s->vao) s->glDeleteVertexArrays(1, &s->vao);
  if (s->program) s->glDeleteProgram(s->program);
  s->sampler = s->vbo = s->vao = s->program = 0;
}

// Logical renderer coordinates to output pixels.
void to_output(SDL_Renderer* r, int x, int y, int win_w, int win_h, int out_w, int out_h, int64_t* ox, int64_t* oy) {
  // Goes through window units because the output can have more pixels than the window has units:
  // with a window 800 wide and an output 1600 wide, window x 100 becomes 200. The window sizes are
  // divisors, so the caller must have checked that they are positive. y still counts from the top.
  int wx = 0, wy = 0;
  SDL_RenderLogicalToWindow(r, float(x), float(y), &wx, &wy);
  *ox = int64_t(wx) * out_w / win_w;
  *oy = int64_t(wy) * out_h / win_h;
}

}  // namespace

cyc_shader* cyc_shader_create(SDL_Renderer* renderer, const char* path) {
  if (!renderer || !path) return nullptr;
  SDL_RendererInfo info;
  // Only this renderer uses the desktop OpenGL calls made here.
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strcmp(info.name, "opengl") != 0) return nullptr;
  // SDL batches its drawing; flushing submits what is queued before OpenGL is used directly.
  if (SDL_RenderFlush(renderer) != 0 || !SDL_GL_GetCurrentContext()) return nullptr;
  auto* s = static_cast<cyc_shader*>(std::calloc(1, sizeof(cyc_shader)));
  if (!s) return nullptr;
  int major = 0, minor = 0;
  const char* version = nullptr;
  // The functions are loaded first because glGetString is one of them. The version string must
  // start with its number: "3.3.0" passes, "3.2" fails, and an OpenGL ES string fails since it
  // starts with text. Sampler objects are core from 3.3 on.
  if (!load_functions(s) || !(version = reinterpret_cast<const char*>(s->glGetString(GL_VERSION))) ||
      std::sscanf(version, "%d.%d", &major, &minor) != 2 || !(major > 3 || (major == 3 && minor >= 3))) {
    std::free(s);
    return nullptr;
  }
  s->context = SDL_GL_GetCurrentContext();
  s->filter = 0;
  s->wrap = GL_CLAMP_TO_EDGE;

  char* source = nullptr;
  // 15 is the length of the prefix. Such paths are tried in the program's own folder first, and
  // the path as given is the fallback.
  if (std::strncmp(path, "assets/shaders/", 15) == 0) {
    if (char* base = SDL_GetBasePath()) {
      char full[kMaxPath];
      const int n = std::snprintf(full, sizeof full, "%s%s", base, path);
      SDL_free(base);
      if (n >= 0 && size_t(n) < sizeof full) source = cyc_shader_load_preset(full, &s->filter, &s->wrap);
    }
  }
  if (!source) source = cyc_shader_load_preset(path, &s->filter, &s->wrap);
  if (!source) {
    std::free(s);
    return nullptr;
  }
  // Both stages are compiled before either result is tested, so one run logs the errors of both.
  const GLuint vs = compile(s, GL_VERTEX_SHADER, source, "#define VERTEX\n");
  const GLuint fs = compile(s, GL_FRAGMENT_SHADER, source, "#define FRAGMENT\n");
  std::free(source);
  if (!vs || !fs) {
    if (vs) s->glDeleteShader(vs);
    if (fs) s->glDeleteShader(fs);
    std::free(s);
    return nullptr;
  }
  s->program = s->glCreateProgram();
  GLint linked = 0;
  if (s->program) {
    s->glAttachShader(s->program, vs);
    s->glAttachShader(s->program, fs);
    // Attribute locations take effect at the next link, so they are bound before it. 0 and 1 must
    // match the pointer calls on the vertex array below.
    s->glBindAttribLocation(s->program, 0, "VertexCoord");
    s->glBindAttribLocation(s->program, 1, "TexCoord");
    s->glLinkProgram(s->program);
    s->glGetProgramiv(s->program, GL_LINK_STATUS, &linked);
    if (!linked) {
      char log[513] = "";
      s->glGetProgramInfoLog(s->program, 512, nullptr, log);
      log[512] = '\0';
      std::fprintf(stderr, "[Video shader] link: %s\n", log);
    }
  }
  // Deleting is right after the link even on success: an attached shader lives on until its
  // program goes.
  s->glDeleteShader(vs);
  s->glDeleteShader(fs);
  // linked also stays 0 when no program could be created, so this covers both failures.
  if (!linked) {
    free_objects(s);
    std::free(s);
    return nullptr;
  }

  // SDL's own bindings are remembered and put back below, even when one of the objects could not
  // be generated.
  GLint old_vao = 0, old_vbo = 0;
  s->glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &old_vao);
  s->glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &old_vbo);
  s->glGenVertexArrays(1, &s->vao);
  s->glGenBuffers(1, &s->vbo);
  s->glGenSamplers(1, &s->sampler);
  if (s->vao && s->vbo && s->sampler) {
    // Positions 0..1 (the shader maps them to clip space); v flipped so the first row is at the top.
    static const GLfloat quad[16] = {0, 0, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0};
    s->glBindVertexArray(s->vao);
    s->glBindBuffer(GL_ARRAY_BUFFER, s->vbo);
    s->glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    // A vertex is four floats, 16 bytes: position at byte 0, texture coordinate at byte 8. The
    // first one pairs position (0, 0) with coordinate (0, 1). The vertex array keeps this layout,
    // so drawing only has to bind it.
    s->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
    s->glEnableVertexAttribArray(0);
    s->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    s->glEnableVertexAttribArray(1);
  }
  s->glBindVertexArray(GLuint(old_vao));
  s->glBindBuffer(GL_ARRAY_BUFFER, GLuint(old_vbo));
  if (!s->vao || !s->vbo || !s->sampler) {
    free_objects(s);
    std::free(s);
    return nullptr;
  }
  // The wrap mode is fixed for the life of the shader, while the filter is set on each draw
  // because it can depend on the caller.
  s->glSamplerParameteri(s->sampler, GL_TEXTURE_WRAP_S, GLint(s->wrap));
  s->glSamplerParameteri(s->sampler, GL_TEXTURE_WRAP_T, GLint(s->wrap));
  s->u_texture = s->glGetUniformLocation(s->program, "Texture");
  s->u_input = s->glGetUniformLocation(s->program, "InputSize");
  s->u_texture_size = s->glGetUniformLocation(s->program, "TextureSize");
  s->u_output = s->glGetUniformLocation(s->program, "OutputSize");
  s->u_frame_count = s->glGetUniformLocation(s->program, "FrameCount");
  s->u_frame_direction = s->glGetUniformLocation(s->program, "FrameDirection");
  return s;
}

// The checks that can fail early come before any state is changed, so those returns need no
// cleanup. Once the state is saved, each exit has to call restore.
int cyc_shader_draw(cyc_shader* s, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture,
                    const SDL_Rect* rect, int linear) {
  if (!s || !window || !renderer || !texture || !rect) return 0;
  // The viewport is computed for the window's output and the scissor test gets switched off, so a
  // render target or a clip rectangle would not be honoured; both are refused.
  if (SDL_GetRenderTarget(renderer) || SDL_RenderIsClipEnabled(renderer) || SDL_RenderFlush(renderer) != 0 ||
      SDL_GL_GetCurrentContext() != s->context)
    return 0;
  int win_w = 0, win_h = 0, out_w = 0, out_h = 0, tex_w = 0, tex_h = 0;
  SDL_GetWindowSize(window, &win_w, &win_h);
  if (win_w <= 0 || win_h <= 0 || SDL_GetRendererOutputSize(renderer, &out_w, &out_h) != 0 ||
      SDL_QueryTexture(texture, nullptr, nullptr, &tex_w, &tex_h) != 0)
    return 0;
  int64_t x0, y0, x1, y1;
  to_output(renderer, rect->x, rect->y, win_w, win_h, out_w, out_h, &x0, &y0);
  to_output(renderer, rect->x + rect->w, rect->y + rect->h, win_w, win_h, out_w, out_h, &x1, &y1);
  // Rounding can collapse a tiny rectangle; past this point the viewport is at least one pixel
  // each way.
  if (x0 >= x1 || y0 >= y1) return 0;

  const GLboolean blend = s->glIsEnabled(GL_BLEND), scissor = s->glIsEnabled(GL_SCISSOR_TEST);
  GLint viewport[4] = {}, program = 0, vao = 0, unit = 0, bound = 0, sampler = 0;
  s->glGetIntegerv(GL_VIEWPORT, viewport);
  s->glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  s->glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
  s->glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  // The texture and sampler queries answer for the active unit, so the old unit is saved first and
  // the bindings of unit 0 are read after the switch.
  s->glActiveTexture(GL_TEXTURE0);
  s->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  s->glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
  const GLboolean tex2d = s->glIsEnabled(GL_TEXTURE_2D);
  // Unit 0 is still active when this runs, so its texture and enable flag go back first and the
  // caller's unit is selected after them.
  auto restore = [&] {
    s->glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    s->glBindSampler(0, GLuint(sampler));
    if (tex2d)
      s->glEnable(GL_TEXTURE_2D);
    else
      s->glDisable(GL_TEXTURE_2D);
    s->glActiveTexture(GLenum(unit));
    if (blend)
      s->glEnable(GL_BLEND);
    else
      s->glDisable(GL_BLEND);
    if (scissor)
      s->glEnable(GL_SCISSOR_TEST);
    else
      s->glDisable(GL_SCISSOR_TEST);
    s->glBindVertexArray(GLuint(vao));
    s->glUseProgram(GLuint(program));
    s->glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  };

  // A padded texture (coordinate scales below 1) cannot be sampled as a whole.
  float su = 0, sv = 0;
  if (SDL_GL_BindTexture(texture, &su, &sv) != 0 || su != 1.0f || sv != 1.0f) {
    SDL_GL_UnbindTexture(texture);
    restore();
    return 0;
  }
  // The preset's filter wins over the linear argument.
  const GLint filter = GLint(s->filter ? s->filter : linear ? GL_LINEAR : GL_NEAREST);
  s->glSamplerParameteri(s->sampler, GL_TEXTURE_MIN_FILTER, filter);
  s->glSamplerParameteri(s->sampler, GL_TEXTURE_MAG_FILTER, filter);
  // A bound sampler object overrides the texture's own filter and wrap settings, so those of SDL's
  // texture stay unchanged.
  s->glBindSampler(0, s->sampler);
  s->glDisable(GL_BLEND);
  s->glDisable(GL_SCISSOR_TEST);
  const GLsizei vw = GLsizei(x1 - x0), vh = GLsizei(y1 - y0);
  // OpenGL counts rows from the bottom: with an output 720 high and a lower edge at 700, the
  // viewport starts at 20.
  s->glViewport(GLint(x0), GLint(out_h - y1), vw, vh);
  s->glUseProgram(s->program);
  s->glBindVertexArray(s->vao);
  // Uniform calls write to the program in use, so they must follow glUseProgram.
  s->glUniform1i(s->u_texture, 0);
  s->glUniform2f(s->u_input, float(tex_w), float(tex_h));
  s->glUniform2f(s->u_texture_size, float(tex_w), float(tex_h));
  s->glUniform2f(s->u_output, float(vw), float(vh));
  s->glUniform1i(s->u_frame_count, s->frame_count);
  // Starts again at 0 after INT32_MAX instead of overflowing. Refused draws do not advance the
  // count.
  s->frame_count = s->frame_count == INT32_MAX ? 0 : s->frame_count + 1;
  s->glUniform1i(s->u_frame_direction, 1);
  s->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // Unbinding comes before restore because it changes unit 0 again.
  SDL_GL_UnbindTexture(texture);
  restore();
  return 1;
}

// Object names mean something only in their own context, so they are deleted only while it is
// current; otherwise just the record is freed.
void cyc_shader_destroy(cyc_shader* s, int context_lost) {
  if (!s) return;
  if (!context_lost && SDL_GL_GetCurrentContext() == s->context) free_objects(s);
  std::free(s);
}
