// Implemented: the WebGL 2 calls behind OpenGL 1.1 (webgl_calls.h), in JavaScript of our own:
// a context on the page's canvas with the pixel format's buffers and no multisampling, one
// shader pair (position through the modelview and projection matrices, texture coordinates
// through the texture matrix with GL's per-fragment division by q, the colour times the
// texel), one vertex buffer refilled per batch, clears, viewport, depth function, capabilities,
// RGBA texture levels and their parameters, WebGL's own errors, and whether the pair linked.
// Where this differs from OpenGL 1.1: docs/platform-layer.md, "OpenGL 1.1 on WebGL 2".
// Linked with --js-library; its functions are declared in webgl_calls.h.
mergeInto(LibraryManager.library, {
  // The shaders are compiled and linked without asking for their status, and they are put to
  // use and their uniforms looked up at the first draw: asking (and using) waits for the
  // compiler, which meanwhile works beside the program's start (its picture read and
  // uploaded). These two compile on every WebGL 2. A context lost while they are made leaves
  // objects the browser refuses to take: that context is not given. Where the browser links
  // in parallel (KHR_parallel_shader_compile), the start can ask whether the link is done
  // without waiting for it (helvane_webgl_link_pending).
  'helvane_webgl_create__deps': ['helvane_webgl_delete'],
  helvane_webgl_create: function(alpha, depth, stencil) {
    var all = Module.webgl || (Module.webgl = { contexts: [null], bound: null });
    for (var i = 1; i < all.contexts.length; i++) {
        if (all.contexts[i]) return 0;
    }
    try {
        var gl = Module['canvas'].getContext('webgl2', {
            'alpha': alpha != 0, 'depth': depth != 0, 'stencil': stencil != 0, 'antialias': false,
            'preserveDrawingBuffer': false
        });
        if (!gl || gl.isContextLost()) return 0;
        var program = gl.createProgram();
        var attach = function(type, source) {
            var shader = gl.createShader(type);
            gl.shaderSource(shader, '#version 300 es\n' + source);
            gl.compileShader(shader);
            gl.attachShader(program, shader);
        };
        attach(gl.VERTEX_SHADER,
               'in vec3 p; in vec2 t; in vec4 c; uniform mat4 m, pm, tm; out vec4 vt; out vec4 vc;' +
               'void main() { gl_Position = pm * (m * vec4(p, 1.0)); vt = tm * vec4(t, 0.0, 1.0); vc = c;' +
               ' gl_PointSize = 1.0; }');
        attach(gl.FRAGMENT_SHADER,
               'precision highp float; uniform sampler2D s; in vec4 vt; in vec4 vc; out vec4 o;' +
               'void main() { o = vc * textureProj(s, vt.xyw); }');
        gl.bindAttribLocation(program, 0, 'p');
        gl.bindAttribLocation(program, 1, 't');
        gl.bindAttribLocation(program, 2, 'c');
        gl.linkProgram(program);
        gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
        gl.enableVertexAttribArray(0);
        gl.enableVertexAttribArray(1);
        gl.vertexAttribPointer(0, 3, gl.FLOAT, false, 20, 0);
        gl.vertexAttribPointer(1, 2, gl.FLOAT, false, 20, 12);
        gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
        var white = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, white);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array([255, 255, 255, 255]));
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
        // The browser may take the context back and give it back: the page hears of both
        // (onContextLoss), and the loss is taken as one the page wants restored.
        var canvas = Module['canvas'];
        var tell = function(lost) { if (Module['onContextLoss']) Module['onContextLoss'](lost); };
        var listeners = {
            'webglcontextlost': function(event) { event.preventDefault(); tell(true); },
            'webglcontextrestored': function() { tell(false); }
        };
        for (var type in listeners) canvas.addEventListener(type, listeners[type]);
        all.contexts.push({ gl: gl, textures: [white], program: program, modelview: null, projection: null, texture: null,
                            linking: -1, canvas: canvas, listeners: listeners });
        // Where the program cannot give its contexts back itself (it stopped, or did not end),
        // the page has them given back when it is done with the run.
        Module['releaseGraphics'] = function() {
            for (var i = 1; i < all.contexts.length; i++) _helvane_webgl_delete(i);
        };
        return all.contexts.length - 1;
    } catch (e) {
        return 0;
    }
  },

  helvane_webgl_bind: function(context) {
    var all = Module.webgl;
    if (all) all.bound = all.contexts[context] || null;
  },

  // Its resources go now, not whenever the collector comes to the canvas; the loss that gives
  // them back is the program's own, of which the page is not told.
  helvane_webgl_delete: function(context) {
    var all = Module.webgl;
    var c = all && all.contexts[context];
    if (!c) return;
    all.contexts[context] = null;
    if (all.bound === c) all.bound = null;
    for (var type in c.listeners) c.canvas.removeEventListener(type, c.listeners[type]);
    var lose = c.gl.isContextLost() ? null : c.gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
  },

  helvane_webgl_link_pending: function() {
    var c = Module.webgl && Module.webgl.bound;
    if (!c || !c.linking || c.gl.isContextLost()) return 0;
    if (c.linking === -1) {
        // Asked for here, not with the context: asking is a wait for the graphics process.
        var parallel = c.gl.getExtension('KHR_parallel_shader_compile');
        c.linking = parallel ? parallel['COMPLETION_STATUS_KHR'] : 0;
        if (!c.linking) return 0;
    }
    if (c.gl.getProgramParameter(c.program, c.linking)) c.linking = 0;
    return c.linking ? 1 : 0;
  },

  // What became of a level-0 texture image the program gave (onTextureImage): WHY 0, taken; 1,
  // refused as larger than the browser's LIMIT a side; 2, refused for want of memory.
  helvane_webgl_report_image: function(width, height, why, limit) {
    if (Module['onTextureImage']) Module['onTextureImage'](width, height, ['', 'limit', 'memory'][why], limit);
  },

  helvane_webgl_max_texture_size: function() {
    var c = Module.webgl && Module.webgl.bound;
    return c ? c.gl.getParameter(c.gl.MAX_TEXTURE_SIZE) | 0 : 0;
  },

  // WebGL's own flags, beside the layer's. A lost context's CONTEXT_LOST_WEBGL is no GL 1.1
  // error: a lost context draws nothing and says nothing.
  helvane_webgl_error: function() {
    var c = Module.webgl && Module.webgl.bound;
    return c && !c.gl.isContextLost() ? c.gl['getError']() : 0;
  },

  // Asked once per context, at its first draw (gl_immediate.cpp says why then). A pair that
  // does not link is a fault of this layer: the console says why.
  helvane_webgl_program_linked: function() {
    var c = Module.webgl && Module.webgl.bound;
    if (!c || c.gl.isContextLost()) return 1;
    var gl = c.gl;
    if (gl.getProgramParameter(c.program, gl.LINK_STATUS)) return 1;
    var logs = [gl.getProgramInfoLog(c.program)];
    (gl.getAttachedShaders(c.program) || []).forEach(function(shader) { logs.push(gl.getShaderInfoLog(shader)); });
    var why = logs.filter(function(log) { return log; }).join(' ').trim();
    err('OpenGL on WebGL 2: the shader pair did not link: ' + (why || 'WebGL gives no reason'));
    return 0;
  },

  helvane_webgl_clear_color: function(red, green, blue, alpha) {
    var c = Module.webgl && Module.webgl.bound;
    if (c) c.gl.clearColor(red, green, blue, alpha);
  },

  helvane_webgl_clear: function(mask) {
    var c = Module.webgl && Module.webgl.bound;
    if (c) c.gl.clear(mask);
  },

  helvane_webgl_viewport: function(x, y, width, height) {
    var c = Module.webgl && Module.webgl.bound;
    if (c) c.gl.viewport(x, y, width, height);
  },

  helvane_webgl_depth_func: function(func) {
    var c = Module.webgl && Module.webgl.bound;
    if (c) c.gl.depthFunc(func);
  },

  helvane_webgl_set_capability: function(capability, on) {
    var c = Module.webgl && Module.webgl.bound;
    if (!c) return;
    if (on) c.gl.enable(capability);
    else c.gl.disable(capability);
  },

  helvane_webgl_texture_create: function() {
    var c = Module.webgl && Module.webgl.bound;
    var texture = c ? c.gl.createTexture() : null;
    if (!texture) return 0;
    c.textures.push(texture);
    return c.textures.length - 1;
  },

  helvane_webgl_texture_image: function(texture, level, width, height, texels) {
    var c = Module.webgl && Module.webgl.bound;
    if (!c || !c.textures[texture]) return;
    var gl = c.gl;
    gl.bindTexture(gl.TEXTURE_2D, c.textures[texture]);
    gl.texImage2D(gl.TEXTURE_2D, level, gl.RGBA8, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                  texels ? HEAPU8.subarray(texels, texels + width * height * 4) : null);
  },

  helvane_webgl_texture_parameters: function(texture, minFilter, magFilter, wrapS, wrapT) {
    var c = Module.webgl && Module.webgl.bound;
    if (!c || !c.textures[texture]) return;
    var gl = c.gl;
    gl.bindTexture(gl.TEXTURE_2D, c.textures[texture]);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, minFilter);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, magFilter);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, wrapS);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, wrapT);
  },

  helvane_webgl_draw: function(mode, vertices, count, matrices, texture, red, green, blue, alpha) {
    var c = Module.webgl && Module.webgl.bound;
    if (!c) return;
    var gl = c.gl;
    var at = vertices >> 2;
    var m = matrices >> 2;
    if (!c.modelview) {
        // Using the pair waits for its link, so it is put to use only here.
        gl.useProgram(c.program);
        c.modelview = gl.getUniformLocation(c.program, 'm');
        c.projection = gl.getUniformLocation(c.program, 'pm');
        c.texture = gl.getUniformLocation(c.program, 'tm');
    }
    gl.bufferData(gl.ARRAY_BUFFER, HEAPF32.subarray(at, at + count * 5), gl.STREAM_DRAW);
    gl.uniformMatrix4fv(c.modelview, false, HEAPF32.subarray(m, m + 16));
    gl.uniformMatrix4fv(c.projection, false, HEAPF32.subarray(m + 16, m + 32));
    gl.uniformMatrix4fv(c.texture, false, HEAPF32.subarray(m + 32, m + 48));
    gl.bindTexture(gl.TEXTURE_2D, c.textures[texture] || c.textures[0]);
    gl.vertexAttrib4f(2, red, green, blue, alpha);
    gl.drawArrays(mode, 0, count);
  },
});
