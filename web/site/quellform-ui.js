// The page around the program (quellform-page.js, the window program built for WebAssembly):
// the canvas and its size, the browser's keys, buttons and pointer turned into the window's
// callbacks, the right button's menu, and window.quellform for tests and embedding pages.
"use strict";
(function () {
  const params = new URLSearchParams(window.location.search);
  const canvas = document.getElementById("canvas");
  const menu = document.getElementById("menu");
  const q = (window.quellform = window.quellform || {});
  q.ready = false;
  q.pictures = q.pictures || 0;

  // ?size=WxH fixes the canvas; otherwise it fills the page and follows it.
  let fixed = null;
  const size = /^(\d{1,5})x(\d{1,5})$/.exec(params.get("size") || "");
  if (size && Number(size[1]) > 0 && Number(size[2]) > 0) {
    fixed = [Number(size[1]), Number(size[2])];
  }
  const wanted = () => fixed || [Math.max(1, window.innerWidth), Math.max(1, window.innerHeight)];
  const apply = ([w, h]) => {
    canvas.width = w;
    canvas.height = h;
    canvas.style.width = w + "px";
    canvas.style.height = h + "px";
  };

  // ?c3=C3&c5=C5 opens that shape in shape-choosing mode.
  const coefficient = (name) => {
    const text = params.get(name);
    if (text === null || text.trim() === "") return 0;
    const v = Number(text);
    return Number.isFinite(v) ? v : NaN;
  };
  const shape = params.has("c3") || params.has("c5");
  const c3 = coefficient("c3");
  const c5 = coefficient("c5");

  // The window's menus: [label, menu, value] or [label, submenu entries]. The menu numbers are
  // those of qf_page_menu: 0 the main menu, 1 Spotlight, 2 View.
  const entries = [
    ["New shape", 0, 21],
    ["Flow", 0, 7],
    ["Spotlight", [["Turn off", 1, 0], ["Turn on", 1, 1]]],
    ["Quit", 0, 999],
    ["View", [["Info", 2, 31], ["Help", 2, 32], ["Curvature colours", 2, 33],
              ["Zoom to fit", 2, 34], ["Reset view", 2, 35], ["Area-keeping flow", 2, 36]]],
    ["Play / pause", 0, 41],
    ["Save picture", 0, 42],
  ];

  let pointer = [0, 0];
  const held = new Set();
  const at = (event) => {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((event.clientX - r.left) * canvas.width / r.width),
            Math.floor((event.clientY - r.top) * canvas.height / r.height)];
  };

  const closeMenu = () => { menu.hidden = true; };
  const build = (list, into) => {
    for (const entry of list) {
      const li = document.createElement("li");
      li.textContent = entry[0];
      if (Array.isArray(entry[1])) {
        li.className = "sub";
        const ul = document.createElement("ul");
        build(entry[1], ul);
        li.appendChild(ul);
      } else {
        li.dataset.menu = entry[1];
        li.dataset.value = entry[2];
      }
      into.appendChild(li);
    }
  };
  const ul = document.createElement("ul");
  ul.className = "entries";
  ul.style.cssText = "display:block;position:static;border:0;box-shadow:none;margin:0;padding:0";
  build(entries, ul);
  menu.appendChild(ul);

  function start() {
    const M = window.Module;
    apply(wanted());
    if (shape && (Number.isNaN(c3) || Number.isNaN(c5))) {
      console.warn("quellform: c3 and c5 must be numbers; starting from the round sphere");
    }
    const ok = M._qf_page_start(canvas.width, canvas.height, shape ? 1 : 0,
                                Number.isNaN(c3) ? 0 : c3, Number.isNaN(c5) ? 0 : c5);
    if (!ok) {
      const m = document.getElementById("message");
      m.textContent = "Quellform needs WebGL2, which this browser does not offer.";
      m.hidden = false;
      return;
    }
    q.state = () => JSON.parse(M.UTF8ToString(M._qf_page_state()));

    window.addEventListener("resize", () => {
      if (fixed) return;
      apply(wanted());
      M._qf_page_reshape(canvas.width, canvas.height);
    });

    const special = { ArrowLeft: 100, ArrowUp: 101, ArrowRight: 102, ArrowDown: 103 };
    document.addEventListener("keydown", (event) => {
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      if (!menu.hidden && event.key === "Escape") {
        closeMenu();
        event.preventDefault();
        return;
      }
      if (event.key in special) {
        M._qf_page_special(special[event.key], pointer[0], pointer[1]);
      } else if (event.key === "Escape") {
        M._qf_page_key(27, pointer[0], pointer[1]);
      } else if (event.key === "Enter") {
        M._qf_page_key(13, pointer[0], pointer[1]);
      } else if (event.key.length === 1 && event.key.charCodeAt(0) < 128) {
        M._qf_page_key(event.key.charCodeAt(0), pointer[0], pointer[1]);
      } else {
        return;
      }
      event.preventDefault();
    });

    canvas.addEventListener("mousedown", (event) => {
      canvas.focus();
      closeMenu();
      if (event.button > 1) return;  // the right button opens the menu
      event.preventDefault();
      pointer = at(event);
      held.add(event.button);
      M._qf_page_mouse(event.button, 0, pointer[0], pointer[1]);
    });
    // Drags go on outside the canvas, as a window keeps the pointer while a button is held.
    window.addEventListener("mousemove", (event) => {
      pointer = at(event);
      if (held.size > 0) M._qf_page_motion(pointer[0], pointer[1]);
    });
    window.addEventListener("mouseup", (event) => {
      if (!held.has(event.button)) return;
      held.delete(event.button);
      pointer = at(event);
      M._qf_page_mouse(event.button, 1, pointer[0], pointer[1]);
    });
    canvas.addEventListener("contextmenu", (event) => {
      event.preventDefault();
      menu.style.left = event.clientX + "px";
      menu.style.top = event.clientY + "px";
      menu.hidden = false;
    });
    menu.addEventListener("contextmenu", (event) => event.preventDefault());
    menu.addEventListener("click", (event) => {
      const li = event.target.closest("li");
      if (!li || li.dataset.menu === undefined) return;
      closeMenu();
      M._qf_page_menu(Number(li.dataset.menu), Number(li.dataset.value));
    });
    document.addEventListener("mousedown", (event) => {
      if (!menu.contains(event.target) && event.target !== canvas) closeMenu();
    });
    canvas.focus();
  }

  window.Module = {
    canvas: canvas,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    // The milliseconds the frame's play tick took (its flow commands) and its drawing (the
    // program's calls, not the GPU's work after them).
    qf_frame_drawn: (tick_ms, draw_ms) => {
      q.last_tick_ms = tick_ms;
      q.last_frame_ms = draw_ms;
      if (!q.ready) {
        q.first_frame_ms = performance.now();
        q.ready = true;
      }
      q.frames = (q.frames || 0) + 1;
    },
    onRuntimeInitialized: start,
  };
})();
