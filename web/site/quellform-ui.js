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

  // Opened as a file, the page may not load its program (browsers refuse a file page's fetches of
  // its neighbours): it says how to serve it rather than stay black. Should the program load all
  // the same, the words go once it starts.
  const from_file = window.location.protocol === "file:";
  if (from_file) {
    document.getElementById("loading").hidden = true;
    const m = document.getElementById("message");
    m.textContent = "Quellform cannot run from a file: the browser does not let a page opened " +
      "from the disk load its program. Serve this folder and open it from the server: " +
      "scripts/web.sh --serve 8000, then http://127.0.0.1:8000/ (or python3 -m http.server " +
      "8000 in this folder, or any web server).";
    m.hidden = false;
  }

  // ?size=WxH fixes the canvas; otherwise it fills the page and follows it.
  let fixed = null;
  const size = /^(\d{1,5})x(\d{1,5})$/.exec(params.get("size") || "");
  if (size && Number(size[1]) > 0 && Number(size[2]) > 0) {
    fixed = [Number(size[1]), Number(size[2])];
  }
  // The canvas's size in CSS pixels: ?size's, or the page's less the bar of buttons below it on a
  // tall screen (quellform-controls.js).
  const room = () => (q.controls_room ? q.controls_room() : 0);
  const wanted = () => fixed ||
    [Math.max(1, window.innerWidth), Math.max(1, window.innerHeight - room())];
  // The backing store has one pixel per device pixel (CSS size times devicePixelRatio), so that a
  // dense screen shows the picture sharp; the CSS size stays what was wanted. The program sees
  // the backing store's pixels as its window's, pointer positions included (at, below), as a
  // window on a dense screen has device pixels. Returns whether the backing store changed.
  const density = () => window.devicePixelRatio || 1;
  const apply = (css) => {
    // Held to what the browser can draw (quellform-links.js).
    const [w, h] = window.quellform_links.canvasSize(css, density(), fixed !== null);
    const dw = Math.max(1, Math.round(w * density()));
    const dh = Math.max(1, Math.round(h * density()));
    canvas.style.width = w + "px";
    canvas.style.height = h + "px";
    if (canvas.width === dw && canvas.height === dh) return false;
    canvas.width = dw;
    canvas.height = dh;
    return true;
  };

  let pointer = [0, 0];
  const held = new Set();
  // A point of the page (CSS pixels from the viewport's corner) in the canvas's pixels.
  const atPoint = (clientX, clientY) => {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((clientX - r.left) * canvas.width / r.width),
            Math.floor((clientY - r.top) * canvas.height / r.height)];
  };
  const at = (event) => atPoint(event.clientX, event.clientY);

  // The window's menus, labelled from the program's state each time the menu opens (the labels
  // carry the keys and the switches' states): the main menu (qf_page_menu's menu 0) with its
  // submenus Spotlight (1) and View (2), which its entries of value -1 open in that order.
  let M = null;
  const closeMenu = () => {
    if (!menu.hidden) {
      menu.hidden = true;
      M._qf_page_menu_status(0);
    }
  };
  const build = (entries, number, submenus, into) => {
    let next = 0;
    for (const [label, value] of entries) {
      const li = document.createElement("li");
      li.textContent = label;
      if (value === -1) {
        const [sub_number, sub_entries] = submenus[next++];
        li.className = "sub";
        const ul = document.createElement("ul");
        build(sub_entries, sub_number, [], ul);
        li.appendChild(ul);
      } else {
        li.dataset.menu = number;
        li.dataset.value = value;
      }
      into.appendChild(li);
    }
  };
  // The menu kept inside the viewport (an iframe's, inside an iframe): at the point, moved left
  // and up where it would pass the right or the bottom edge; each submenu opening to the side of
  // its entry that has more room, moved back inside where it is wider than that side.
  const keepInside = (x, y) => {
    const w = document.documentElement.clientWidth;
    const h = document.documentElement.clientHeight;
    const within = (at, size, most) => Math.max(0, Math.min(at, most - size));
    const r = menu.getBoundingClientRect();
    menu.style.left = within(x, r.width, w) + "px";
    menu.style.top = within(y, r.height, h) + "px";
    for (const li of menu.querySelectorAll("li.sub")) {
      const ul = li.querySelector("ul");
      ul.style.left = "";
      ul.style.top = "";
      ul.style.visibility = "hidden";
      ul.style.display = "block";
      const entry = li.getBoundingClientRect();
      const sub = ul.getBoundingClientRect();
      const right = w - entry.right >= entry.left ? entry.right : entry.left - sub.width;
      ul.style.left = within(right, sub.width, w) - entry.left + "px";
      ul.style.top = within(sub.top, sub.height, h) - entry.top + "px";
      ul.style.display = "";
      ul.style.visibility = "";
    }
  };
  const openMenu = (x, y) => {
    const menus = JSON.parse(M.UTF8ToString(M._qf_page_menus()));
    menu.textContent = "";
    const ul = document.createElement("ul");
    ul.className = "entries";
    ul.style.cssText = "display:block;position:static;border:0;box-shadow:none;margin:0;padding:0";
    build(menus.main, 0, [[1, menus.spotlight], [2, menus.view]], ul);
    menu.appendChild(ul);
    menu.hidden = false;
    keepInside(x, y);
    M._qf_page_menu_status(1);
  };

  // ?grid=N&dt=DT: the resolution, read by the program's own readers as the window's --grid and
  // --dt are; a value it refuses is ignored, with the refusal in the console. With dimension=3
  // neither is taken (the 3-sphere's step follows its own grid).
  const resolution = () => {
    if (!params.has("grid") && !params.has("dt")) return;
    const value = (name) => (params.has(name) ? params.get(name).trim() : null);
    const warnings = M.ccall("qf_page_resolution", "string", ["string", "string", "string"],
                             [value("grid"), value("dt"), value("dimension")]);
    for (const line of warnings.split("\n")) {
      if (line !== "") console.warn(line);
    }
  };

  function start() {
    M = window.Module;
    M.qf_close_menu = closeMenu;
    if (from_file) document.getElementById("message").hidden = true;
    apply(wanted());
    M._qf_page_text_ratio(density());
    resolution();
    const ok = M._qf_page_start(canvas.width, canvas.height);
    if (!ok) {
      document.getElementById("loading").hidden = true;
      const m = document.getElementById("message");
      m.textContent = "Quellform needs WebGL2, which this browser does not offer.";
      m.hidden = false;
      return;
    }
    q.state = () => JSON.parse(M.UTF8ToString(M._qf_page_state()));

    // The page's size and the screen's density (a zoom, a move to another screen) both change
    // the backing store. A change of density alone fires no resize, nor in every browser a
    // change of a media query on it: the density is looked at before each animation frame (one
    // number read; the reshape only when it changed).
    const reshape = () => {
      M._qf_page_text_ratio(density());
      if (apply(wanted())) M._qf_page_reshape(canvas.width, canvas.height);
    };
    q.reshape = reshape;
    window.addEventListener("resize", reshape);
    // The link's shape and view, Copy link (a button more, which may take the bar a row more:
    // reshape is there for it), the address following the picture.
    window.quellform_links.started(M, canvas);
    let shownDensity = density();
    const watchDensity = () => {
      if (density() !== shownDensity) {
        shownDensity = density();
        reshape();
      }
      requestAnimationFrame(watchDensity);
    };
    requestAnimationFrame(watchDensity);

    // A key (KeyboardEvent.key) to the program's key or arrow callback, as the window's keys go
    // to its callbacks; false for a key the page does not pass on. The buttons beside the picture
    // press their keys through it (quellform-controls.js).
    const special = { ArrowLeft: 100, ArrowUp: 101, ArrowRight: 102, ArrowDown: 103 };
    const press = (key) => {
      if (key in special) {
        M._qf_page_special(special[key], pointer[0], pointer[1]);
      } else if (key === "Escape") {
        M._qf_page_key(27, pointer[0], pointer[1]);
      } else if (key === "Enter") {
        M._qf_page_key(13, pointer[0], pointer[1]);
      } else if (key.length === 1 && key.charCodeAt(0) < 128) {
        M._qf_page_key(key.charCodeAt(0), pointer[0], pointer[1]);
      } else {
        return false;
      }
      return true;
    };
    q.press = press;
    document.addEventListener("keydown", (event) => {
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      // Space and Return on a focused button are the button's own.
      if ((event.key === " " || event.key === "Enter") && event.target.closest &&
          event.target.closest("button")) return;
      if (press(event.key)) event.preventDefault();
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
      // A browser that turns a long press into a context menu itself: the press's own menu
      // (touch, below) is open already.
      if (fingers.size > 0 || touched) return;
      openMenu(event.clientX, event.clientY);
    });

    // Touch (and pen): one finger drags as the left button (the shape or the trackball), two
    // fingers moving together as the middle button (the spotlight) at the point between them,
    // two fingers spreading or closing enlarge or shrink the picture (the program's pinch zoom,
    // not the page's), and a finger held still for long_press_ms opens the menu where it is. The
    // same callbacks as the mouse's, in the canvas's pixels. The canvas takes no browser gesture (touch-action:
    // none in quellform.css), and the press's default is prevented, so no mouse events are made
    // up from it and the page neither scrolls nor zooms.
    const long_press_ms = 500;
    // CSS pixels a finger may wander and still count as held still.
    const still_px = 8;
    const fingers = new Map();  // pointerId -> [clientX, clientY]
    // "left" or "middle": the button the fingers stand for; "two": two fingers down, not yet
    // moved still_px either together or apart; "pinch": two fingers spreading or closing;
    // "done": the gesture ended (a long press, a finger lifted from two) and the others are
    // ignored until every finger is up.
    let gesture = null;
    // Two fingers when the second came down: the point between them (CSS pixels and the canvas's),
    // and their distance (CSS pixels).
    let twoAt = [0, 0];
    let twoPressed = [0, 0];
    let twoSpread = 0;
    // The fingers that have moved since the second came down: a browser reports each finger's
    // move on its own, and one finger's move alone changes the spread as a pinch does.
    const twoMoved = new Set();
    let twoPending = 0;
    // Two fingers that have moved still_px apart or together (the point between them) are a
    // pinch or a spotlight drag, whichever way they moved more; a finger held still (a thumb)
    // and one moving make a pinch when it moves along the line between them.
    const decideTwo = () => {
      clearTimeout(twoPending);
      twoPending = 0;
      if (gesture !== "two" || fingers.size !== 2) return;
      const [x, y] = between();
      const moved = Math.hypot(x - twoAt[0], y - twoAt[1]);
      const spreading = Math.abs(spread() - twoSpread);
      if (Math.max(moved, spreading) <= still_px) return;
      if (spreading > moved) {
        gesture = "pinch";
        M._qf_page_pinch_begin();
        M._qf_page_pinch(twoSpread, spread());
      } else {
        // The middle button pressed where the fingers came down, so that no move is lost.
        gesture = "middle";
        pointer = twoPressed;
        M._qf_page_mouse(1, 0, pointer[0], pointer[1]);
        pointer = centre();
        M._qf_page_motion(pointer[0], pointer[1]);
      }
    };
    const between = () => {
      let x = 0;
      let y = 0;
      for (const [fx, fy] of fingers.values()) {
        x += fx;
        y += fy;
      }
      return [x / fingers.size, y / fingers.size];
    };
    const spread = () => {
      const [[ax, ay], [bx, by]] = fingers.values();
      return Math.hypot(bx - ax, by - ay);
    };
    let pressed = [0, 0];
    let longPress = 0;
    // The menu was opened by a long press whose finger is still down or was just lifted: the click
    // that the browser makes of the lift is not a choice of the entry under the finger (the menu
    // kept inside the screen may lie under it). The next touch of the menu begins a real choice.
    let liftClick = false;
    // A touch gesture is under way or just ended: a context menu then is the browser's own.
    let touched = false;
    const centre = () => atPoint(...between());
    const endGesture = () => {
      clearTimeout(longPress);
      if (gesture === "left") M._qf_page_mouse(0, 1, pointer[0], pointer[1]);
      if (gesture === "middle") M._qf_page_mouse(1, 1, pointer[0], pointer[1]);
      gesture = "done";
    };
    canvas.addEventListener("pointerdown", (event) => {
      if (event.pointerType === "mouse") return;
      event.preventDefault();
      canvas.focus();
      if (fingers.size >= 2) return;  // a third finger changes nothing
      canvas.setPointerCapture(event.pointerId);
      fingers.set(event.pointerId, [event.clientX, event.clientY]);
      touched = true;
      if (fingers.size === 1) {
        closeMenu();
        gesture = "left";
        pressed = [event.clientX, event.clientY];
        pointer = at(event);
        M._qf_page_mouse(0, 0, pointer[0], pointer[1]);
        longPress = setTimeout(() => {
          if (gesture !== "left") return;
          endGesture();
          openMenu(pressed[0], pressed[1]);
          liftClick = true;
        }, long_press_ms);
      } else if (gesture === "left") {
        // Two fingers: a spotlight drag or a pinch, told apart by their first moves (below).
        endGesture();
        gesture = "two";
        twoAt = between();
        twoPressed = centre();
        twoSpread = spread();
        twoMoved.clear();
      }
    });
    canvas.addEventListener("pointermove", (event) => {
      if (!fingers.has(event.pointerId)) return;
      fingers.set(event.pointerId, [event.clientX, event.clientY]);
      if (gesture === "left") {
        if (Math.hypot(event.clientX - pressed[0], event.clientY - pressed[1]) > still_px) {
          clearTimeout(longPress);
        }
        pointer = at(event);
        M._qf_page_motion(pointer[0], pointer[1]);
      } else if (gesture === "two") {
        twoMoved.add(event.pointerId);
        if (twoMoved.size === 2) {
          decideTwo();
        } else if (!twoPending) {
          // The other finger's move of the same touch comes in the same task, if it moved.
          twoPending = setTimeout(decideTwo, 0);
        }
      } else if (gesture === "middle") {
        pointer = centre();
        M._qf_page_motion(pointer[0], pointer[1]);
      } else if (gesture === "pinch") {
        M._qf_page_pinch(twoSpread, spread());
      }
    });
    const lift = (event) => {
      if (!fingers.has(event.pointerId)) return;
      endGesture();
      fingers.delete(event.pointerId);
      if (fingers.size === 0) {
        gesture = null;
        // The browser's context menu of a long press comes before the lift or just after it.
        setTimeout(() => { touched = fingers.size > 0; }, long_press_ms);
      }
    };
    canvas.addEventListener("pointerup", lift);
    canvas.addEventListener("pointercancel", lift);
    menu.addEventListener("contextmenu", (event) => event.preventDefault());
    menu.addEventListener("pointerdown", () => { liftClick = false; });
    menu.addEventListener("click", (event) => {
      if (liftClick) {
        liftClick = false;
        return;
      }
      const li = event.target.closest("li");
      if (li && li.classList.contains("sub")) {
        // A tap opens a submenu where there is no hover to open it (a touch screen).
        for (const other of menu.querySelectorAll("li.sub")) {
          if (other !== li) other.classList.remove("open");
        }
        li.classList.toggle("open");
        return;
      }
      if (!li || li.dataset.menu === undefined) return;
      closeMenu();
      M._qf_page_menu(Number(li.dataset.menu), Number(li.dataset.value));
    });
    document.addEventListener("mousedown", (event) => {
      if (!menu.contains(event.target) && event.target !== canvas) closeMenu();
    });
    // At the top of its window the page takes the keys at once; inside another page's iframe only
    // once it is clicked or tapped, so that the keys of the page around it stay that page's.
    if (window.self === window.top) canvas.focus();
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
        document.getElementById("loading").hidden = true;
        q.first_frame_ms = performance.now();
        q.ready = true;
      }
      q.frames = (q.frames || 0) + 1;
      window.quellform_links.follow(false);
    },
    // The overlay's font is loaded before the first frame sets any text (a missing font falls
    // back to the browser's monospace).
    onRuntimeInitialized: () => {
      const loaded = document.fonts && document.fonts.load
        ? document.fonts.load("14px 'Quellform Mono'") : Promise.resolve();
      loaded.catch(() => {}).then(start);
    },
  };
})();
