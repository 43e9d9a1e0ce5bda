/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The hamhash module: the four key hash functions for Python, with
 * hashlib's manners, and the batch call over lists or packed keys.
 *
 * It is built as the package's __init__, so that the package is one
 * object beside its type stubs, with no bytecode to leave behind.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <limits.h>
#include <string.h>

#include "hamhash.h"

/* Below this many bytes, holding on to the GIL costs less than releasing
 * it (hashlib's threshold). */
#define GIL_MINSIZE 2048
/* Keys per call of hamhash_many, and views of objects other than bytes
 * held at once: a call's arrays stay this size, whatever its keys. */
#define CHUNK 4096
#define VIEWS 256

/* array('I') holds C unsigned ints, the values' type. */
_Static_assert(sizeof(unsigned int) == sizeof(u_int32_t), "unsigned int is not 32 bits");

typedef u_int32_t (*update_fn)(u_int32_t h, const void *data, size_t len);

static const ham_hash_fn funcs[4] = {hamhash2, hamhash3, hamhash4, hamhash5};
static const update_fn updates[4] = {hamhash_update2, hamhash_update3, hamhash_update4,
                                     hamhash_update5};
/* What hamhash_many takes to run its vector lanes (for any other function
 * it calls the function once per key). */
static const ham_hash_fn batch_funcs[4] = {__ham_func2, __ham_func3, __ham_func4, __ham_func5};
static const char *const names[4] = {"ham2", "ham3", "ham4", "ham5"};
/* hamhash.func2 .. func5, which many() takes for 2 .. 5. */
static PyObject *func_objects[4];

/* A key longer than the functions' 32-bit length continues the recurrence
 * through the update call, which takes any size. */
static u_int32_t hash_key(int f, const void *p, size_t len) {
  if (len > UINT32_MAX) return updates[f](0, p, len);
  return funcs[f](p, (u_int32_t)len);
}

/* The bytes of obj, as a contiguous view (bytes without asking the
 * object).  Every error is one of hashlib's: TypeError for str and objects
 * without a buffer, BufferError for a buffer that is not C-contiguous. */
static int get_bytes(PyObject *obj, Py_buffer *view, int flags) {
  if (PyBytes_CheckExact(obj))
    return PyBuffer_FillInfo(view, obj, PyBytes_AS_STRING(obj), PyBytes_GET_SIZE(obj), 1,
                             PyBUF_SIMPLE);
  if (PyUnicode_Check(obj)) {
    PyErr_SetString(PyExc_TypeError, "Strings must be encoded before hashing");
    return -1;
  }
  if (PyObject_GetBuffer(obj, view, flags | PyBUF_STRIDES) < 0) return -1;
  if (!PyBuffer_IsContiguous(view, 'C')) {
    PyBuffer_Release(view);
    PyErr_SetString(PyExc_BufferError,
                    "the buffer is not C-contiguous: hash a contiguous copy (bytes(...))");
    return -1;
  }
  return 0;
}

static PyObject *func_call(int f, PyObject *arg) {
  u_int32_t h;
  if (PyBytes_CheckExact(arg) && PyBytes_GET_SIZE(arg) < GIL_MINSIZE) {
    h = funcs[f](PyBytes_AS_STRING(arg), (u_int32_t)PyBytes_GET_SIZE(arg));
  } else {
    Py_buffer view;
    if (get_bytes(arg, &view, PyBUF_SIMPLE) < 0) return NULL;
    if (view.len < GIL_MINSIZE) {
      h = hash_key(f, view.buf, (size_t)view.len);
    } else {
      Py_BEGIN_ALLOW_THREADS
      h = hash_key(f, view.buf, (size_t)view.len);
      Py_END_ALLOW_THREADS
    }
    PyBuffer_Release(&view);
  }
  return PyLong_FromUnsignedLong(h);
}

#define FUNC(n)                                                               \
  static PyObject *func##n(PyObject *module, PyObject *data) {                \
    (void)module;                                                             \
    return func_call(n - 2, data);                                            \
  }                                                                           \
  PyDoc_STRVAR(func##n##_doc, "func" #n                                       \
                              "(data, /)\n--\n\n"                             \
                              "The value of __ham_func" #n                    \
                              " for the bytes of data, as an int.\n\n"        \
                              "data is any C-contiguous bytes-like object,\n" \
                              "of any length; a str raises TypeError.");
FUNC(2)
FUNC(3)
FUNC(4)
FUNC(5)

/* The hasher. */

typedef struct {
  PyObject_HEAD
  int f;
  u_int32_t h;
  /* Made by the first update that releases the GIL; from then on every
   * access to h takes it, as hashlib does. */
  PyThread_type_lock lock;
} Hasher;

static PyTypeObject HasherType;

static void hasher_lock(Hasher *self) {
  if (self->lock && !PyThread_acquire_lock(self->lock, 0)) {
    Py_BEGIN_ALLOW_THREADS
    PyThread_acquire_lock(self->lock, 1);
    Py_END_ALLOW_THREADS
  }
}

static void hasher_unlock(Hasher *self) {
  if (self->lock) PyThread_release_lock(self->lock);
}

static int hasher_update_with(Hasher *self, PyObject *data) {
  Py_buffer view;
  if (get_bytes(data, &view, PyBUF_SIMPLE) < 0) return -1;
  if (view.len >= GIL_MINSIZE && !self->lock) self->lock = PyThread_allocate_lock();
  if (view.len >= GIL_MINSIZE && self->lock) {
    Py_BEGIN_ALLOW_THREADS
    PyThread_acquire_lock(self->lock, 1);
    self->h = updates[self->f](self->h, view.buf, (size_t)view.len);
    PyThread_release_lock(self->lock);
    Py_END_ALLOW_THREADS
  } else {
    hasher_lock(self);
    self->h = updates[self->f](self->h, view.buf, (size_t)view.len);
    hasher_unlock(self);
  }
  PyBuffer_Release(&view);
  return 0;
}

static u_int32_t hasher_value(Hasher *self) {
  u_int32_t h;
  hasher_lock(self);
  h = self->h;
  hasher_unlock(self);
  return h;
}

static PyObject *hasher_make(int f, u_int32_t h, PyObject *data) {
  Hasher *self = PyObject_New(Hasher, &HasherType);
  if (!self) return NULL;
  self->f = f;
  self->h = h;
  self->lock = NULL;
  if (data && hasher_update_with(self, data) < 0) {
    Py_DECREF(self);
    return NULL;
  }
  return (PyObject *)self;
}

static void hasher_dealloc(Hasher *self) {
  if (self->lock) PyThread_free_lock(self->lock);
  PyObject_Free(self);
}

static PyObject *hasher_update(Hasher *self, PyObject *data) {
  if (hasher_update_with(self, data) < 0) return NULL;
  Py_RETURN_NONE;
}

static PyObject *hasher_intdigest(Hasher *self, PyObject *unused) {
  (void)unused;
  return PyLong_FromUnsignedLong(hasher_value(self));
}

static PyObject *hasher_digest(Hasher *self, PyObject *unused) {
  u_int32_t h = hasher_value(self);
  unsigned char b[4] = {(unsigned char)(h >> 24), (unsigned char)(h >> 16), (unsigned char)(h >> 8),
                        (unsigned char)h};
  (void)unused;
  return PyBytes_FromStringAndSize((const char *)b, 4);
}

static PyObject *hasher_hexdigest(Hasher *self, PyObject *unused) {
  char s[9];
  (void)unused;
  PyOS_snprintf(s, sizeof s, "%08lx", (unsigned long)hasher_value(self));
  return PyUnicode_FromStringAndSize(s, 8);
}

static PyObject *hasher_copy(Hasher *self, PyObject *unused) {
  (void)unused;
  return hasher_make(self->f, hasher_value(self), NULL);
}

static PyObject *hasher_reset(Hasher *self, PyObject *unused) {
  (void)unused;
  hasher_lock(self);
  self->h = 0;
  hasher_unlock(self);
  Py_RETURN_NONE;
}

static PyObject *hasher_name(Hasher *self, void *closure) {
  (void)closure;
  return PyUnicode_FromString(names[self->f]);
}

static PyObject *hasher_digest_size(Hasher *self, void *closure) {
  (void)self;
  (void)closure;
  return PyLong_FromLong(4);
}

static PyObject *hasher_block_size(Hasher *self, void *closure) {
  (void)self;
  (void)closure;
  return PyLong_FromLong(1);
}

static PyMethodDef hasher_methods[] = {
    {"update", (PyCFunction)hasher_update, METH_O,
     "update($self, data, /)\n--\n\nContinue the key with the bytes of data (any C-contiguous "
     "bytes-like\nobject)."},
    {"intdigest", (PyCFunction)hasher_intdigest, METH_NOARGS,
     "intdigest($self, /)\n--\n\nThe value of the key so far, as an int."},
    {"digest", (PyCFunction)hasher_digest, METH_NOARGS,
     "digest($self, /)\n--\n\nThe value of the key so far, as 4 bytes, big-endian."},
    {"hexdigest", (PyCFunction)hasher_hexdigest, METH_NOARGS,
     "hexdigest($self, /)\n--\n\nThe value of the key so far, as 8 lower-case hex digits "
     "(as the\nhamhash command prints it)."},
    {"copy", (PyCFunction)hasher_copy, METH_NOARGS,
     "copy($self, /)\n--\n\nA new hasher in the same state, updated independently of this one."},
    {"reset", (PyCFunction)hasher_reset, METH_NOARGS,
     "reset($self, /)\n--\n\nStart again from the empty key."},
    {NULL, NULL, 0, NULL}};

static PyGetSetDef hasher_getset[] = {
    {"name", (getter)hasher_name, NULL, "The hasher's name, as new() takes it: 'ham2' .. 'ham5'.",
     NULL},
    {"digest_size", (getter)hasher_digest_size, NULL, "The size of digest(), 4 bytes.", NULL},
    {"block_size", (getter)hasher_block_size, NULL, "1: the recurrence takes one byte at a time.",
     NULL},
    {NULL, NULL, NULL, NULL, NULL}};

PyDoc_STRVAR(hasher_doc,
             "A key hashed in pieces, as hashlib's objects hash data: made by ham2() ..\n"
             "ham5() or new(), fed by update(), read by intdigest(), digest() or\n"
             "hexdigest().  Pieces may be split anywhere; the value is that of the\n"
             "whole key.\n\n"
             "As with hashlib, an object may be used from several threads: each call\n"
             "is atomic, and updates of 2048 bytes or more (data given at creation\n"
             "too) release the GIL while they hold the object's own lock.  Pieces\n"
             "fed from several threads at once go in whatever order they run.");

static PyTypeObject HasherType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "hamhash.Hash",
    .tp_basicsize = sizeof(Hasher),
    .tp_dealloc = (destructor)hasher_dealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = hasher_doc,
    .tp_methods = hasher_methods,
    .tp_getset = hasher_getset,
};

static PyObject *hasher_new_of(int f, PyObject *args, PyObject *kwargs) {
  static char *kwlist[] = {"data", NULL};
  PyObject *data = NULL;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O:hamhash", kwlist, &data)) return NULL;
  return hasher_make(f, 0, data);
}

#define HAM(n)                                                                        \
  static PyObject *ham##n(PyObject *module, PyObject *args, PyObject *kwargs) {       \
    (void)module;                                                                     \
    return hasher_new_of(n - 2, args, kwargs);                                        \
  }                                                                                   \
  PyDoc_STRVAR(ham##n##_doc, "ham" #n "(data=b'')\n--\n\nA new Hash of __ham_func" #n \
                             ", fed with data (any C-contiguous\nbytes-like object).");
HAM(2)
HAM(3)
HAM(4)
HAM(5)

static PyObject *new_hasher(PyObject *module, PyObject *args, PyObject *kwargs) {
  static char *kwlist[] = {"name", "data", NULL};
  const char *name;
  PyObject *data = NULL;
  int f;
  (void)module;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|O:new", kwlist, &name, &data)) return NULL;
  for (f = 0; f < 4; f++)
    if (strcmp(name, names[f]) == 0) return hasher_make(f, 0, data);
  PyErr_Format(PyExc_ValueError, "unsupported hash type %s (hamhash has ham2 .. ham5)", name);
  return NULL;
}

PyDoc_STRVAR(new_doc,
             "new(name, data=b'')\n--\n\n"
             "A new Hash of the function called name, 'ham2' .. 'ham5', as\n"
             "hashlib.new(); another name raises ValueError.");

/* many() */

/* 2 .. 5 (any integer, numpy's too), or hamhash.func2 .. func5, as an
 * index 0 .. 3. */
static int func_index(PyObject *func) {
  int f;
  Py_ssize_t n;
  for (f = 0; f < 4; f++)
    if (func == func_objects[f]) return f;
  if (!PyIndex_Check(func)) {
    PyErr_Format(PyExc_TypeError,
                 "func must be 2, 3, 4, 5 or one of hamhash.func2 .. func5, "
                 "not %.100s",
                 Py_TYPE(func)->tp_name);
    return -1;
  }
  n = PyNumber_AsSsize_t(func, NULL); /* clamped: out of range either way */
  if (n == -1 && PyErr_Occurred()) return -1;
  if (n < 2 || n > 5) {
    PyErr_Format(PyExc_ValueError, "func must be 2, 3, 4 or 5, not %R", func);
    return -1;
  }
  return (int)n - 2;
}

static int overlaps(const void *a, Py_ssize_t alen, const void *b, Py_ssize_t blen) {
  const char *p = a, *q = b;
  return alen > 0 && blen > 0 && p < q + blen && q < p + alen;
}

/* A batch of keys for hamhash_many, gathered up to cap at a time. */
typedef struct {
  int f;
  u_int32_t *values; /* where key 0 of the batch goes */
  size_t n, cap, bytes;
  const void **keys;
  u_int32_t *lens;
} Batch;

/* A batch for n keys, its arrays in the same block (PyMem_Free frees it). */
static Batch *batch_new(int f, void *values, Py_ssize_t n) {
  size_t cap = n < 1 ? 1 : n < CHUNK ? (size_t)n : CHUNK;
  Batch *b = PyMem_Malloc(sizeof *b + cap * (sizeof *b->keys + sizeof *b->lens));
  if (!b) {
    PyErr_NoMemory();
    return NULL;
  }
  b->f = f;
  b->values = values;
  b->n = b->bytes = 0;
  b->cap = cap;
  b->keys = (const void **)(b + 1);
  b->lens = (u_int32_t *)(b->keys + cap);
  return b;
}

static void batch_run(Batch *b) {
  hamhash_many(batch_funcs[b->f], b->keys, b->lens, b->values, b->n);
  b->values += b->n;
  b->n = b->bytes = 0;
}

/* Adds a key to the batch, or hashes it on its own where its length does
 * not fit the batch call's (the batch before it first, and the GIL
 * released: every key so far is held).  Returns whether the batch is full,
 * as it is after a long key, so that the caller looks at its keys again. */
static int batch_add(Batch *b, const void *key, size_t len) {
  if (len > UINT32_MAX) {
    Py_BEGIN_ALLOW_THREADS
    batch_run(b);
    *b->values++ = updates[b->f](0, key, len);
    Py_END_ALLOW_THREADS
    return 1;
  }
  b->keys[b->n] = key;
  b->lens[b->n] = (u_int32_t)len;
  b->n++;
  b->bytes += len;
  return b->n == b->cap;
}

static int batch_wants_threads(const Batch *b) { return b->n >= 64 || b->bytes >= GIL_MINSIZE; }

/* The uint32 buffer values go to: out, or a new array('I') of n zeros.
 * Sets *result to the object to return. */
static int values_buffer(PyObject *out, Py_ssize_t n, Py_buffer *view, PyObject **result) {
  const char *fmt;
  if (out == Py_None) {
    PyObject *array = PyImport_ImportModule("array"), *zero;
    if (!array) return -1;
    zero = PyObject_CallMethod(array, "array", "s[i]", "I", 0);
    Py_DECREF(array);
    if (!zero) return -1;
    *result = PySequence_Repeat(zero, n);
    Py_DECREF(zero);
    if (!*result) return -1;
    if (PyObject_GetBuffer(*result, view, PyBUF_WRITABLE) < 0) {
      Py_CLEAR(*result);
      return -1;
    }
    return 0;
  }
  if (PyObject_GetBuffer(out, view, PyBUF_WRITABLE | PyBUF_FORMAT | PyBUF_STRIDES) < 0) return -1;
  fmt = view->format ? view->format : "B";
  if (*fmt == '@' || *fmt == '=' || (*fmt == (PY_LITTLE_ENDIAN ? '<' : '>'))) fmt++;
  if (view->itemsize != 4 || (strcmp(fmt, "I") != 0 && strcmp(fmt, "L") != 0)) {
    PyErr_Format(PyExc_TypeError, "out must hold native 4-byte unsigned ints ('I'), not '%s'",
                 view->format ? view->format : "B");
  } else if (view->ndim != 1 || !PyBuffer_IsContiguous(view, 'C')) {
    PyErr_SetString(PyExc_BufferError, "out must be one-dimensional and contiguous");
  } else if (view->shape[0] < n) {
    PyErr_Format(PyExc_ValueError, "out holds %zd values, %zd are needed", view->shape[0], n);
  } else {
    *result = Py_NewRef(out);
    return 0;
  }
  PyBuffer_Release(view);
  return -1;
}

/* many(func, keys): the keys are Python objects, so each batch is gathered
 * with the GIL held and the objects kept alive by their views. */
static PyObject *many_list(int f, PyObject *keys, PyObject *out) {
  PyObject *seq, *result = NULL, **held;
  Py_buffer values, *views;
  Batch *b;
  Py_ssize_t n, i = 0, j, nheld, nviews;
  /* Iterating bytes would give ints: a buffer here lacks its offsets. */
  if (PyUnicode_Check(keys) || PyObject_CheckBuffer(keys)) {
    PyErr_SetString(PyExc_TypeError,
                    "keys must be an iterable of bytes-like objects; packed keys need offsets: "
                    "many(func, data, offsets)");
    return NULL;
  }
  seq = PySequence_Fast(keys, "keys must be an iterable of bytes-like objects");
  if (!seq) return NULL;
  n = PySequence_Fast_GET_SIZE(seq);
  if (values_buffer(out, n, &values, &result) < 0) {
    Py_DECREF(seq);
    return NULL;
  }
  b = batch_new(f, values.buf, n);
  held = b ? PyMem_Malloc(b->cap * sizeof *held) : NULL;
  views = held ? PyMem_Malloc((b->cap < VIEWS ? b->cap : VIEWS) * sizeof *views) : NULL;
  if (!views) {
    if (b) PyErr_NoMemory();
    goto done;
  }
  while (i < n) {
    int full = 0;
    /* Another thread may change the list while a batch runs. */
    if (PySequence_Fast_GET_SIZE(seq) != n) {
      PyErr_SetString(PyExc_RuntimeError, "keys changed size during many()");
      break;
    }
    /* Each key's object stays alive, through a reference or a view, until
     * its batch has run without the GIL. */
    for (nheld = nviews = 0; i < n && !full; i++) {
      PyObject *key = PySequence_Fast_GET_ITEM(seq, i);
      const char *p;
      Py_ssize_t len;
      if (PyBytes_CheckExact(key)) {
        held[nheld++] = Py_NewRef(key);
        p = PyBytes_AS_STRING(key);
        len = PyBytes_GET_SIZE(key);
      } else {
        if (get_bytes(key, &views[nviews], PyBUF_SIMPLE) < 0) break;
        p = views[nviews].buf;
        len = views[nviews++].len;
      }
      if (overlaps(p, len, values.buf, values.len)) {
        PyErr_SetString(PyExc_ValueError, "out overlaps a key");
        break;
      }
      full = batch_add(b, p, (size_t)len) || (size_t)(nheld + nviews) == b->cap || nviews == VIEWS;
    }
    if (!PyErr_Occurred()) {
      if (batch_wants_threads(b)) {
        Py_BEGIN_ALLOW_THREADS
        batch_run(b);
        Py_END_ALLOW_THREADS
      } else {
        batch_run(b);
      }
    }
    for (j = 0; j < nheld; j++) Py_DECREF(held[j]);
    for (j = 0; j < nviews; j++) PyBuffer_Release(&views[j]);
    if (PyErr_Occurred()) break;
  }
done:
  PyMem_Free(views);
  PyMem_Free(held);
  PyMem_Free(b);
  PyBuffer_Release(&values);
  if (PyErr_Occurred()) Py_CLEAR(result);
  Py_DECREF(seq);
  return result;
}

/* The offsets of packed keys, of the integer types Arrow and numpy use
 * for them. */
enum { I32, U32, I64, U64 };

#if defined(__GNUC__)
#define ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ALWAYS_INLINE inline
#endif

/* Offset i of a buffer of the given kind.  Its callers pass a constant
 * kind, so that each of their loops is compiled once for each. */
static ALWAYS_INLINE long long offset_of(const char *p, Py_ssize_t i, int kind) {
  if (kind == I32 || kind == U32) {
    int32_t v;
    memcpy(&v, p + 4 * i, 4);
    return kind == I32 ? (long long)v : (long long)(uint32_t)v;
  } else {
    int64_t v;
    memcpy(&v, p + 8 * i, 8);
    /* An unsigned offset past INT64_MAX is past the end of any buffer. */
    return kind == I64 || v >= 0 ? (long long)v : LLONG_MAX;
  }
}

/* The kind of an offsets buffer, or -1 (with the error set). */
static int offsets_kind(const Py_buffer *view) {
  const char *fmt = view->format ? view->format : "B";
  if (*fmt == '@' || *fmt == '=' || (*fmt == (PY_LITTLE_ENDIAN ? '<' : '>'))) fmt++;
  if (!fmt[0] || fmt[1] || !strchr("iIlLqQ", fmt[0]) ||
      (view->itemsize != 4 && view->itemsize != 8)) {
    PyErr_Format(PyExc_TypeError,
                 "offsets must be native 32- or 64-bit integers ('i', 'I', 'l', 'L', 'q' "
                 "or 'Q'), not '%s'",
                 view->format ? view->format : "B");
    return -1;
  }
  if (view->ndim != 1) {
    PyErr_SetString(PyExc_ValueError, "offsets must be one-dimensional");
    return -1;
  }
  return (view->itemsize == 8 ? I64 : I32) + !!strchr("ILQ", fmt[0]);
}

/* The first bad offset of count, or count if every one is good. */
static ALWAYS_INLINE Py_ssize_t first_bad(const char *p, Py_ssize_t count, long long size,
                                          int kind) {
  Py_ssize_t i;
  long long prev = 0;
  for (i = 0; i < count; i++) {
    long long v = offset_of(p, i, kind);
    if (v < prev || v > size) break;
    prev = v;
  }
  return i;
}

/* Every check before any key is hashed: a bad offset leaves out as it was. */
static int offsets_check(const char *p, Py_ssize_t count, Py_ssize_t size, int kind) {
  Py_ssize_t i;
  long long v;
  if (count == 0) {
    PyErr_SetString(PyExc_ValueError, "offsets is empty: n keys need n + 1 offsets");
    return -1;
  }
  i = kind == I32   ? first_bad(p, count, size, I32)
      : kind == U32 ? first_bad(p, count, size, U32)
      : kind == I64 ? first_bad(p, count, size, I64)
                    : first_bad(p, count, size, U64);
  if (i == count) return 0;
  v = offset_of(p, i, kind);
  if (v < 0)
    PyErr_Format(PyExc_ValueError, "offsets[%zd] is negative (%lld)", i, v);
  else if (v > size)
    PyErr_Format(PyExc_ValueError, "offsets[%zd] is past the end of data (%zd bytes)", i, size);
  else
    PyErr_Format(PyExc_ValueError, "offsets[%zd] is less than offsets[%zd]", i, i - 1);
  return -1;
}

/* The batch's fields in locals, which the stores to its arrays cannot
 * touch, so that this loop keeps them in registers.  Each offset is read
 * once and checked again: another thread may write to offsets while the
 * GIL is released.  Returns -1 where one has gone bad since. */
static ALWAYS_INLINE int packed_keys(Batch *b, const char *p, const char *data, Py_ssize_t n,
                                     long long size, int kind) {
  const void **keys = b->keys;
  u_int32_t *lens = b->lens, *values = b->values;
  size_t k = 0;
  Py_ssize_t i;
  long long start = offset_of(p, 0, kind), end;
  if (start < 0 || start > size) return -1;
  for (i = 1; i <= n; i++, start = end) {
    size_t len;
    end = offset_of(p, i, kind);
    if (end < start || end > size) return -1;
    len = (size_t)(end - start);
    if (len > UINT32_MAX || k == b->cap) {
      hamhash_many(batch_funcs[b->f], keys, lens, values, k);
      values += k;
      k = 0;
    }
    if (len > UINT32_MAX) {
      *values++ = updates[b->f](0, data + start, len);
      continue;
    }
    keys[k] = data + start;
    lens[k++] = (u_int32_t)len;
  }
  hamhash_many(batch_funcs[b->f], keys, lens, values, k);
  return 0;
}

static int packed_run(Batch *b, const char *p, const char *data, Py_ssize_t n, long long size,
                      int kind) {
  return kind == I32   ? packed_keys(b, p, data, n, size, I32)
         : kind == U32 ? packed_keys(b, p, data, n, size, U32)
         : kind == I64 ? packed_keys(b, p, data, n, size, I64)
                       : packed_keys(b, p, data, n, size, U64);
}

/* many(func, data, offsets): no Python object per key, so the GIL is
 * released once for the whole run. */
static PyObject *many_packed(int f, PyObject *data, PyObject *offsets, PyObject *out) {
  Py_buffer d, ov, values;
  Batch *b;
  PyObject *result = NULL;
  Py_ssize_t n;
  int kind, run;
  if (get_bytes(data, &d, PyBUF_SIMPLE) < 0) return NULL;
  if (get_bytes(offsets, &ov, PyBUF_FORMAT) < 0) {
    PyBuffer_Release(&d);
    return NULL;
  }
  kind = offsets_kind(&ov);
  if (kind < 0 || offsets_check(ov.buf, ov.len / ov.itemsize, d.len, kind) < 0) goto views;
  n = ov.len / ov.itemsize - 1;
  if (values_buffer(out, n, &values, &result) < 0) goto views;
  if (overlaps(values.buf, values.len, d.buf, d.len) ||
      overlaps(values.buf, values.len, ov.buf, ov.len)) {
    PyErr_SetString(PyExc_ValueError, "out overlaps data or offsets");
    goto values;
  }
  b = batch_new(f, values.buf, n);
  if (!b) goto values;
  if (n >= 64 || d.len >= GIL_MINSIZE) {
    Py_BEGIN_ALLOW_THREADS
    run = packed_run(b, ov.buf, d.buf, n, d.len, kind);
    Py_END_ALLOW_THREADS
  } else {
    run = packed_run(b, ov.buf, d.buf, n, d.len, kind);
  }
  PyMem_Free(b);
  if (run < 0) PyErr_SetString(PyExc_ValueError, "offsets changed during many()");
values:
  PyBuffer_Release(&values);
  if (PyErr_Occurred()) Py_CLEAR(result);
views:
  PyBuffer_Release(&ov);
  PyBuffer_Release(&d);
  return result;
}

static PyObject *many(PyObject *module, PyObject *args, PyObject *kwargs) {
  static char *kwlist[] = {"", "", "", "out", NULL};
  PyObject *func, *keys, *offsets = Py_None, *out = Py_None;
  int f;
  (void)module;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|O$O:many", kwlist, &func, &keys, &offsets,
                                   &out))
    return NULL;
  f = func_index(func);
  if (f < 0) return NULL;
  if (offsets == Py_None) return many_list(f, keys, out);
  return many_packed(f, keys, offsets, out);
}

PyDoc_STRVAR(many_doc,
             "many(func, keys, offsets=None, /, *, out=None)\n--\n\n"
             "The values of many keys in one call, as an array.array('I').\n\n"
             "func is 2, 3, 4, 5 or one of func2 .. func5.  Two forms:\n\n"
             "  many(func, keys)            keys: an iterable of bytes-like objects\n"
             "  many(func, data, offsets)   keys packed back to back in one buffer:\n"
             "                              key i is data[offsets[i]:offsets[i + 1]]\n\n"
             "offsets is a one-dimensional buffer of n + 1 native integers of 32 or\n"
             "64 bits, signed or unsigned (array.array 'i', 'I', 'l', 'L', 'q', 'Q',\n"
             "numpy's int32 .. uint64): the layout of Arrow's and numpy's string\n"
             "columns.  They must not decrease, be negative or pass the end of data,\n"
             "and there must be at least one; otherwise ValueError, before any key is\n"
             "hashed (or, for offsets another thread spoils during the call, once\n"
             "hashing reaches them).\n\n"
             "out, a writable contiguous buffer of 4-byte unsigned ints (array('I'),\n"
             "numpy uint32) that must not overlap the keys, receives the values\n"
             "instead and is returned; where it holds more than n values, those past\n"
             "the n-th are left as they were.\n\n"
             "The GIL is released while keys are hashed; buffers are held meanwhile.");

static PyObject *path(PyObject *module, PyObject *unused) {
  (void)module;
  (void)unused;
  return PyUnicode_FromString(hamhash_path());
}

PyDoc_STRVAR(path_doc,
             "path()\n--\n\n"
             "The instruction set the functions run on: 'portable', 'sse2', 'sse41',\n"
             "'avx2', 'avx512' or 'neon' (HAMHASH_PATH in the environment forces one\n"
             "the processor has).");

static PyMethodDef module_methods[] = {
    {"func2", func2, METH_O, func2_doc},
    {"func3", func3, METH_O, func3_doc},
    {"func4", func4, METH_O, func4_doc},
    {"func5", func5, METH_O, func5_doc},
    {"ham2", (PyCFunction)(void (*)(void))ham2, METH_VARARGS | METH_KEYWORDS, ham2_doc},
    {"ham3", (PyCFunction)(void (*)(void))ham3, METH_VARARGS | METH_KEYWORDS, ham3_doc},
    {"ham4", (PyCFunction)(void (*)(void))ham4, METH_VARARGS | METH_KEYWORDS, ham4_doc},
    {"ham5", (PyCFunction)(void (*)(void))ham5, METH_VARARGS | METH_KEYWORDS, ham5_doc},
    {"new", (PyCFunction)(void (*)(void))new_hasher, METH_VARARGS | METH_KEYWORDS, new_doc},
    {"many", (PyCFunction)(void (*)(void))many, METH_VARARGS | METH_KEYWORDS, many_doc},
    {"path", path, METH_NOARGS, path_doc},
    {NULL, NULL, 0, NULL}};

PyDoc_STRVAR(module_doc,
             "The four key hash functions of a paged key/data store's hash access\n"
             "method, __ham_func2 .. __ham_func5: fixed 32-bit values of any bytes.\n\n"
             "  func3(b'abc')                 -> 0x3025f862, one key\n"
             "  h = ham3(); h.update(b'ab'); h.update(b'c'); h.hexdigest()\n"
             "                                -> '3025f862', a key in pieces\n"
             "  many(3, [b'abc', b'hello'])   -> array('I', ...), many keys\n"
             "  many(3, b'abchello', offsets) -> the same from packed keys\n\n"
             "Each gives exactly the values of the C library it links, whose version\n"
             "is __version__.");

static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "hamhash", module_doc, -1, module_methods, NULL, NULL, NULL, NULL};

PyMODINIT_FUNC PyInit_hamhash(void) {
  static const char *const fnames[4] = {"func2", "func3", "func4", "func5"};
  PyObject *m;
  int f;
  if (PyType_Ready(&HasherType) < 0) return NULL;
  m = PyModule_Create(&module_def);
  if (!m) return NULL;
  for (f = 0; f < 4; f++) {
    func_objects[f] = PyObject_GetAttrString(m, fnames[f]);
    if (!func_objects[f]) goto fail;
  }
  if (PyModule_AddObjectRef(m, "Hash", (PyObject *)&HasherType) < 0 ||
      PyModule_AddStringConstant(m, "__version__", hamhash_version()) < 0)
    goto fail;
  return m;
fail:
  Py_DECREF(m);
  return NULL;
}
