// Implemented: the JavaScript behind the one window, the page's canvas (windows.cpp): its
// drawing buffer fitted to its size in device pixels, its size and place in the page, shown
// and hidden; and that size in device pixels, worked out here once for the window and for the
// listeners (events.js).
// Linked with --js-library; windows.cpp declares its functions.
mergeInto(LibraryManager.library, {
  // The device pixels under `box`, a canvas's CSS box: its CSS size times devicePixelRatio.
  $helvaneDevicePixels: function(box) {
    var ratio = window.devicePixelRatio || 1;
    return [Math.round(box.width * ratio), Math.round(box.height * ratio)];
  },

  // The canvas's drawing buffer at its size in device pixels; where the page has not laid it
  // out, the size the page gave it (an off-stage canvas's, Save's: its width and height
  // attributes), else `width` x `height`.
  helvane_web_fit_canvas__deps: ['$helvaneDevicePixels'],
  helvane_web_fit_canvas: function(width, height) {
    var canvas = Module['canvas'];
    var box = canvas.getBoundingClientRect();
    if (!(box.width > 0 && box.height > 0) && canvas.hasAttribute('width') && canvas.hasAttribute('height')) return;
    if (box.width > 0 && box.height > 0) {
        var size = helvaneDevicePixels(box);
        width = Math.max(1, size[0]);
        height = Math.max(1, size[1]);
    }
    canvas.width = width;
    canvas.height = height;
  },

  helvane_web_set_buffer_size: function(width, height) {
    var canvas = Module['canvas'];
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
  },

  helvane_web_canvas_width: function() { return Module['canvas'].width; },
  helvane_web_canvas_height: function() { return Module['canvas'].height; },
  helvane_web_canvas_left: function() { return Math.round(Module['canvas'].getBoundingClientRect().left); },
  helvane_web_canvas_top: function() { return Math.round(Module['canvas'].getBoundingClientRect().top); },

  helvane_web_set_canvas_shown: function(shown) {
    Module['canvas'].style.visibility = shown ? 'visible' : 'hidden';
  },
});
