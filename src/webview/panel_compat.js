// Built-ins that an instance's control panel calls and that this engine's Chromium lacks. Runs at
// document creation, before any script of the page. Each piece installs only where the feature is
// missing, as the standard defines it, and, like a built-in, as a non-enumerable, writable,
// configurable property, so that a newer engine is left exactly as it is.
(function () {
  'use strict';

  var maxSafe = 9007199254740991; // 2^53 - 1
  var maxArray = 4294967295; // 2^32 - 1
  var sort = Array.prototype.sort;
  var setTimer = window.setTimeout;

  function define(target, name, value) {
    if (Object.prototype.hasOwnProperty.call(target, name)) return false;
    Object.defineProperty(target, name, { value: value, writable: true, enumerable: false, configurable: true });
    return true;
  }

  function toObject(value) {
    if (value === null || value === undefined) throw new TypeError('Cannot convert undefined or null to object');
    return Object(value);
  }

  function toIntegerOrInfinity(value) {
    var number = +value; // throws on symbols and BigInts, as ToNumber does
    if (number !== number || number === 0) return 0;
    if (number === Infinity || number === -Infinity) return number;
    return Math.trunc(number);
  }

  function lengthOf(object) {
    var length = toIntegerOrInfinity(object.length);
    return length <= 0 ? 0 : Math.min(length, maxSafe);
  }

  function arrayCreate(length) {
    if (length > maxArray) throw new RangeError('Invalid array length');
    return new Array(length);
  }

  // An index argument resolved against length (negative counts from the end), clamped to 0..length.
  function relativeIndex(value, length) {
    var relative = toIntegerOrInfinity(value);
    if (relative === -Infinity) return 0;
    if (relative < 0) return Math.max(length + relative, 0);
    return Math.min(relative, length);
  }

  // Holes read through as undefined (or whatever the prototype chain holds), giving a dense array.
  var arrayMethods = {
    toReversed() {
      var object = toObject(this);
      var length = lengthOf(object);
      var result = arrayCreate(length);
      for (var k = 0; k < length; k++) result[k] = object[length - 1 - k];
      return result;
    },
    toSorted(compareFn) {
      if (compareFn !== undefined && typeof compareFn !== 'function')
        throw new TypeError('The comparison function must be either a function or undefined');
      var object = toObject(this);
      var length = lengthOf(object);
      var result = arrayCreate(length);
      for (var k = 0; k < length; k++) result[k] = object[k];
      return sort.call(result, compareFn);
    },
    toSpliced(start, skipCount) {
      var object = toObject(this);
      var length = lengthOf(object);
      var actualStart = relativeIndex(start, length);
      var insertCount = Math.max(arguments.length - 2, 0);
      var actualSkipCount;
      if (arguments.length === 0) actualSkipCount = 0;
      else if (arguments.length === 1) actualSkipCount = length - actualStart;
      else actualSkipCount = Math.min(Math.max(toIntegerOrInfinity(skipCount), 0), length - actualStart);
      var newLength = length + insertCount - actualSkipCount;
      if (newLength > maxSafe) throw new TypeError('Invalid array length');
      var result = arrayCreate(newLength);
      var i = 0;
      var k;
      for (k = 0; k < actualStart; k++) result[i++] = object[k];
      for (k = 0; k < insertCount; k++) result[i++] = arguments[k + 2];
      for (k = actualStart + actualSkipCount; k < length; k++) result[i++] = object[k];
      return result;
    },
    with(index, value) {
      var object = toObject(this);
      var length = lengthOf(object);
      var relative = toIntegerOrInfinity(index);
      var actual = relative >= 0 ? relative : length + relative;
      if (actual >= length || actual < 0) throw new RangeError('Invalid index : ' + index);
      var result = arrayCreate(length);
      for (var k = 0; k < length; k++) result[k] = k === actual ? value : object[k];
      return result;
    },
  };
  var unscopables = Array.prototype[Symbol.unscopables];
  Object.keys(arrayMethods).forEach(function (name) {
    if (define(Array.prototype, name, arrayMethods[name]) && name !== 'with' && unscopables)
      unscopables[name] = true;
  });

  define(Promise, 'withResolvers', {
    withResolvers() {
      var resolve;
      var reject;
      var promise = new this(function (res, rej) {
        if (resolve !== undefined || reject !== undefined) throw new TypeError('Promise executor has already been invoked');
        resolve = res;
        reject = rej;
      });
      if (typeof resolve !== 'function' || typeof reject !== 'function')
        throw new TypeError('Promise resolve or reject function is not callable');
      return { promise: promise, resolve: resolve, reject: reject };
    },
  }.withResolvers);

  if (typeof URL === 'function') {
    define(URL, 'parse', {
      parse(url) {
        if (arguments.length < 1) throw new TypeError("Failed to execute 'parse' on 'URL': 1 argument required");
        try {
          return arguments.length > 1 && arguments[1] !== undefined ? new URL(url, arguments[1]) : new URL(url);
        } catch (e) {
          return null;
        }
      },
    }.parse);
  }

  if (typeof AbortSignal === 'function' && typeof AbortController === 'function') {
    define(AbortSignal, 'timeout', {
      timeout(milliseconds) {
        if (arguments.length < 1) throw new TypeError("Failed to execute 'timeout' on 'AbortSignal': 1 argument required");
        // [EnforceRange] unsigned long long
        var ms = +milliseconds;
        if (ms !== ms || ms === Infinity || ms === -Infinity) throw new TypeError('Value is not of type unsigned long long');
        ms = Math.trunc(ms);
        if (ms < 0 || ms > maxSafe) throw new TypeError('Value is outside the unsigned long long value range');
        var controller = new AbortController();
        // Timers hold at most 2^31 - 1 ms; longer waits go in steps.
        var wait = function (left) {
          var step = Math.min(left, 2147483647);
          setTimer.call(window, function () {
            if (left > step) wait(left - step);
            else controller.abort(new DOMException('signal timed out', 'TimeoutError'));
          }, step);
        };
        wait(ms);
        return controller.signal;
      },
    }.timeout);

    define(AbortSignal, 'any', {
      any(signals) {
        if (arguments.length < 1) throw new TypeError("Failed to execute 'any' on 'AbortSignal': 1 argument required");
        if (signals === null || (typeof signals !== 'object' && typeof signals !== 'function') ||
            typeof signals[Symbol.iterator] !== 'function')
          throw new TypeError("Failed to execute 'any' on 'AbortSignal': The provided value cannot be converted to a sequence.");
        var sources = [];
        for (var it = signals[Symbol.iterator](), step = it.next(); !step.done; step = it.next()) {
          if (!(step.value instanceof AbortSignal))
            throw new TypeError("Failed to execute 'any' on 'AbortSignal': Failed to convert value to 'AbortSignal'.");
          sources.push(step.value);
        }
        var controller = new AbortController();
        for (var i = 0; i < sources.length; i++) {
          if (sources[i].aborted) {
            controller.abort(sources[i].reason);
            return controller.signal;
          }
        }
        sources.forEach(function (source) {
          source.addEventListener('abort', function () {
            if (!controller.signal.aborted) controller.abort(source.reason);
          }, { once: true });
        });
        return controller.signal;
      },
    }.any);
  }

  // Custom element states: this engine knows only the older "--name" form (CustomStateSet entries
  // and the :--name selector). Plain names map to it, and :state(name) in style sheets becomes
  // :--name.
  var statesSupported = false;
  try {
    statesSupported = CSS.supports('selector(:state(a))');
  } catch (e) {}
  if (!statesSupported && typeof CustomStateSet === 'function') {
    var states = CustomStateSet.prototype;
    var dashed = function (name) {
      var text = String(name);
      return text.slice(0, 2) === '--' ? text : '--' + text;
    };
    ['add', 'delete', 'has'].forEach(function (name) {
      var original = states[name];
      if (typeof original !== 'function') return;
      var mapped = {
        [name](value) {
          return arguments.length < 1 ? original.call(this) : original.call(this, dashed(value));
        },
      }[name];
      Object.defineProperty(states, name, { value: mapped, writable: true, enumerable: false, configurable: true });
    });

    // Strings and comments are passed over as they stand.
    var statePattern =
      /("(?:[^"\\\n]|\\[\s\S])*"|'(?:[^'\\\n]|\\[\s\S])*'|\/\*[\s\S]*?\*\/)|:state\(\s*(?:--)?([A-Za-z_\u00a0-\uffff][-\w\u00a0-\uffff]*)\s*\)/g;
    var rewrite = function (css) {
      return css.indexOf(':state(') === -1
        ? css
        : css.replace(statePattern, function (all, skipped, name) { return skipped ? all : ':--' + name; });
    };
    var sheets = CSSStyleSheet.prototype;
    ['replace', 'replaceSync', 'insertRule'].forEach(function (name) {
      var original = sheets[name];
      if (typeof original !== 'function') return;
      var mapped = {
        [name](text) {
          var args = Array.prototype.slice.call(arguments);
          if (args.length > 0) args[0] = rewrite(String(args[0]));
          return original.apply(this, args);
        },
      }[name];
      Object.defineProperty(sheets, name, { value: mapped, writable: true, enumerable: false, configurable: true });
    });
  }
})();
