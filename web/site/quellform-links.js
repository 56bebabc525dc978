// The page's link (quellform-ui.js calls it): what the address opens (?shape= or ?c3=&c5=,
// ?dimension=3 for the 3-sphere, the view's switches curvature=, info=, zoom=, metric=, area=), the address following what is shown,
// "Copy link", the canvas held to what the browser can draw, and a lost WebGL context. What a
// link asks for that the page cannot open is said in words on the page.
"use strict";
(function () {
  const q = (window.quellform = window.quellform || {});

  // The link's parameters as written: each name with its text, percent escapes undone but a "+"
  // kept (URLSearchParams would make it a blank, and "1e+20" a refused number). A parameter given
  // twice counts by its first; `parts` keeps each part as it came, for the address.
  const parts = window.location.search.replace(/^\?/, "").split("&").filter((p) => p !== "");
  const decoded = (text) => {
    try {
      return decodeURIComponent(text);
    } catch (e) {
      return null;  // a stray "%": not text the page can read
    }
  };
  const link = new Map();
  const twice = new Set();
  for (const part of parts) {
    const at = part.indexOf("=");
    const name = decoded(at < 0 ? part : part.slice(0, at));
    const value = at < 0 ? "" : decoded(part.slice(at + 1));
    if (name === null) continue;
    if (link.has(name)) twice.add(name);
    else link.set(name, value);
  }

  // The view's switches: the link's name, and the state's field that tells whether it is on.
  const switches = [
    ["curvature", (s) => s.curvature],
    ["info", (s) => s.info],
    ["zoom", (s) => s.zoom],
    ["metric", (s) => s.view === "metric"],
    ["area", (s) => s.area_keeping],
  ];
  // The parameters this file writes into the address; every other part of the link stays as it
  // came (size=, grid=, dt=, and whatever a course page put there).
  const own = new Set(["dimension", "shape", "c3", "c5", ...switches.map(([name]) => name)]);

  // ---- What the page says of its link

  let wordsBlock = null;
  const words = [];
  // The block sits at the bottom left, above the bar of buttons where that lies below the canvas
  // (a phone held upright), so that it covers none of them.
  const placeWords = () => {
    if (!wordsBlock) return;
    const room = q.controls_room ? q.controls_room() : 0;
    wordsBlock.style.bottom = 8 + room + "px";
  };
  window.addEventListener("resize", placeWords);
  // The bar grows a row when a button is added (Copy link, after the link is read) or shrinks
  // when folded: the block follows it.
  const watchBar = () => {
    const bar = document.getElementById("controls");
    if (bar && window.ResizeObserver) new ResizeObserver(placeWords).observe(bar);
  };
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", watchBar);
  } else {
    watchBar();
  }
  // Adds a line to the block of words about the link (made on the first line): it stays until
  // it is closed, so that a reader has the time to read it.
  const say = (line) => {
    words.push(line);
    q.link_words = words.slice();
    if (!wordsBlock) {
      wordsBlock = document.createElement("div");
      wordsBlock.id = "link-words";
      wordsBlock.className = "link-words";
      wordsBlock.setAttribute("role", "status");
      const close = document.createElement("button");
      close.type = "button";
      close.textContent = "×";
      close.setAttribute("aria-label", "Close");
      close.addEventListener("keydown", (event) => event.stopPropagation());
      close.addEventListener("click", () => {
        wordsBlock.hidden = true;
        document.getElementById("canvas").focus();
      });
      wordsBlock.appendChild(close);
      document.body.appendChild(wordsBlock);
    }
    const p = document.createElement("p");
    p.textContent = line;
    wordsBlock.appendChild(p);
    wordsBlock.hidden = false;
    placeWords();
    console.warn("quellform: " + line);
  };
  q.link_words = [];

  // ---- The canvas held to what the browser can draw

  // Bytes of memory the page holds per pixel of the canvas: the frame's 4 samples of colour and
  // depth (4 x 8), its resolved colour (4), the canvas's own two buffers (8, the drawing buffer
  // kept), and a saved picture's read-back, RGB copy and the encoder's image (4 + 3 + 4 + 4),
  // rounded up.
  const bytes_per_pixel = 64;
  // The memory the canvas may take: 1 GiB, or an eighth of the device's memory where the browser
  // says it has less than 8 GiB (navigator.deviceMemory, Chromium's).
  const memory_budget = Math.min(2 ** 30, (navigator.deviceMemory || 8) * 2 ** 30 / 8);
  // The largest framebuffer WebGL2 here draws: MAX_VIEWPORT_DIMS and MAX_RENDERBUFFER_SIZE, asked
  // of a context of its own, which is given back at once. Null without WebGL2.
  const limits = (() => {
    const gl = document.createElement("canvas").getContext("webgl2");
    if (!gl) return null;
    const viewport = gl.getParameter(gl.MAX_VIEWPORT_DIMS);
    const renderbuffer = gl.getParameter(gl.MAX_RENDERBUFFER_SIZE);
    const found = {
      width: Math.min(viewport[0], renderbuffer),
      height: Math.min(viewport[1], renderbuffer),
      pixels: Math.floor(memory_budget / bytes_per_pixel),
    };
    const lose = gl.getExtension("WEBGL_lose_context");
    if (lose) lose.loseContext();
    return found;
  })();
  q.size_limits = limits;

  // The CSS size `css` ([w, h]) held so that its pixels at `density` fit the limits: the same
  // shape, smaller. Returns [w, h] and whether it was held.
  const held = ([w, h], density) => {
    if (!limits) return [[w, h], false];
    const dw = Math.max(1, Math.round(w * density));
    const dh = Math.max(1, Math.round(h * density));
    const scale = Math.min(1, limits.width / dw, limits.height / dh,
                           Math.sqrt(limits.pixels / (dw * dh)));
    if (scale >= 1) return [[w, h], false];
    // Whole CSS pixels whose device pixels, rounded as the canvas rounds them, stay within.
    let hw = Math.max(1, Math.floor(w * scale));
    let hh = Math.max(1, Math.floor(h * scale));
    while (hw > 1 && Math.round(hw * density) > limits.width) --hw;
    while (hh > 1 && Math.round(hh * density) > limits.height) --hh;
    while (hw * hh * density * density > limits.pixels && (hw > 1 || hh > 1)) {
      if (hw >= hh) --hw; else --hh;
    }
    return [[hw, hh], true];
  };
  let sizeTold = false;
  // The canvas's CSS size for quellform-ui.js: `css` held to the limits, with the words once when
  // a ?size was held.
  const canvasSize = (css, density, fixed) => {
    const [size, was] = held(css, density);
    if (was && fixed && !sizeTold) {
      sizeTold = true;
      say("size=" + link.get("size") + " is more than this browser draws: at most " +
          limits.width + " x " + limits.height + " pixels, and " + limits.pixels +
          " pixels in all (the memory of the frame); the canvas is " + size[0] + " x " +
          size[1] + " CSS pixels at density " + density);
    }
    return size;
  };

  // ---- The link opened

  // Reads a switch: "1" on, "0" or absent off; anything else is said and left off.
  const switchOn = (name) => {
    if (!link.has(name)) return 0;
    const text = link.get(name);
    if (text === "1") return 1;
    if (text !== "0") say(name + "=" + text + " is neither 0 nor 1; " + name + " stays off");
    return 0;
  };

  // After the program has started on the round sphere: the link's shape and view.
  const open = (M) => {
    for (const part of parts) {
      if (decoded(part) === null) say("the link's part " + part + " is not text the page reads");
    }
    for (const name of twice) {
      if (own.has(name)) {
        say(name + "= is given more than once; the first counts: " + name + "=" + link.get(name));
      }
    }
    const text = (name) => (link.has(name) && link.get(name) !== null ? link.get(name) : null);
    const lines = M.ccall("qf_page_open_link", "string", ["string", "string", "string", "string"],
                          [text("shape"), text("c3"), text("c5"), text("dimension")]);
    for (const line of lines.split("\n")) {
      if (line !== "") say(line);
    }
    const on = switches.map(([name]) => switchOn(name));
    if (on.some((v) => v)) M._qf_page_open_view(...on);
  };

  // ---- The address following what is shown

  // The address of the shape and view now: the parts this file does not write as they came,
  // then dimension=3 for the 3-sphere, shape= (unless the round sphere) and the switches that are
  // on; its "+" escaped, which a
  // query would read as a blank.
  const address = (s) => {
    const out = parts.filter((part) => {
      const at = part.indexOf("=");
      return !own.has(decoded(at < 0 ? part : part.slice(0, at)));
    });
    if (s.dimension === 3) out.push("dimension=3");
    if (s.shape !== "c3=0,c5=0") out.push("shape=" + s.shape.replace(/\+/g, "%2B"));
    for (const [name, isOn] of switches) {
      if (isOn(s)) out.push(name + "=1");
    }
    // The whole address, so that no path of the page's own can be read as another origin's.
    const at = new URL(window.location.href);
    at.search = out.length ? "?" + out.join("&") : "";
    return at.href;
  };
  // Browsers limit how often an address may be replaced: at most every follow_ms, and at the end
  // of each drag.
  const follow_ms = 500;
  let replaced = -Infinity;
  let waiting = 0;
  // The address of what the link opened (set by started), and whether the picture has left it.
  let opened = null;
  let moved = false;
  const follow = (now) => {
    if (!q.state) return;
    const wait = replaced + follow_ms - performance.now();
    if (!now && wait > 0) {
      if (!waiting) waiting = setTimeout(() => { waiting = 0; follow(false); }, wait);
      return;
    }
    const want = address(q.state());
    // The link stays as it was written until what is shown changes (a refused part of it stays
    // in view beside its words).
    if (!moved && want === opened) return;
    moved = true;
    if (want !== window.location.href) {
      history.replaceState(history.state, "", want);
      replaced = performance.now();
    }
  };

  // ---- Copy link

  let saidTimer = 0;
  const tell = (said, line) => {
    said.textContent = line;
    clearTimeout(saidTimer);
    saidTimer = setTimeout(() => { said.textContent = ""; }, 4000);
  };
  // Puts the address of what is shown on the clipboard and says so; where the browser gives the
  // page no clipboard (a page served without https), the address is offered selected, to copy.
  const copyLink = (said) => {
    moved = true;
    follow(true);
    const text = window.location.href;
    q.copied_link = text;
    const offer = () => {
      const field = document.createElement("input");
      field.readOnly = true;
      field.value = text;
      field.className = "link-offer";
      field.addEventListener("blur", () => field.remove());
      said.replaceChildren(field);
      field.focus();
      field.select();
      clearTimeout(saidTimer);
    };
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(text).then(() => tell(said, "link copied"), offer);
    } else {
      offer();
    }
  };

  // The button: a row of the bar of buttons beside the picture (quellform-controls.js) where the
  // page has it, else in a block of its own; its word ("link copied", or the address to copy) in
  // a status line at the top of the page, clear of the bar and of the overlay's corner.
  const addCopyLink = (canvas) => {
    const block = document.createElement("div");
    block.id = "link-tools";
    block.className = "link-tools";
    const said = document.createElement("span");
    said.id = "link-said";
    said.setAttribute("role", "status");
    said.setAttribute("aria-live", "polite");
    const copy = () => {
      copyLink(said);
      if (!said.querySelector("input")) canvas.focus({ preventScroll: true });
    };
    let button = q.add_control
      ? q.add_control({ name: "Copy link", mark: "\u2197", act: copy,
                        says: "Copy the address of this shape and view" })
      : null;
    if (!button) {
      button = document.createElement("button");
      button.type = "button";
      button.textContent = "Copy link";
      button.title = "Copy the address of this shape and view";
      button.addEventListener("click", copy);
      block.append(button);
    }
    button.id = "copy-link";
    // The page's keys are the program's: a key on the button is not also a key of the picture.
    button.addEventListener("keydown", (event) => event.stopPropagation());
    block.append(said);
    document.body.appendChild(block);
  };

  // ---- A lost WebGL context

  // The browser may take the context away (a driver reset, too many contexts, too little
  // memory): the page says so, and when the browser gives it back, loads itself again at the
  // address, which holds the shape and view.
  const watchContext = (canvas) => {
    canvas.addEventListener("webglcontextlost", (event) => {
      event.preventDefault();  // asks the browser to give the context back
      q.ready = false;
      q.context_lost = true;
      follow(true);
      say("the browser took the picture's WebGL context away; the page loads again when it " +
          "gives it back (or reload it)");
    });
    canvas.addEventListener("webglcontextrestored", () => window.location.reload());
  };

  // Called by quellform-ui.js once the program has started.
  const started = (M, canvas) => {
    open(M);
    opened = address(q.state());
    addCopyLink(canvas);
    watchContext(canvas);
    // The end of a drag (a button or a finger lifted), after quellform-ui.js has handled it.
    const ended = () => setTimeout(() => follow(true), 0);
    window.addEventListener("mouseup", ended);
    canvas.addEventListener("pointerup", ended);
    canvas.addEventListener("pointercancel", ended);
  };

  window.quellform_links = { canvasSize, started, follow, address };
})();
