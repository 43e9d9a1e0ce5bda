/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The hamhash module: the four key hash functions for Python, with
 * hashlib's manners, and the batch call over lists or packed keys.
 *
 * It is built as the package's __init__, so that the package is one
 * object beside its type stubs, with no bytecode to leave behind (the
 * __init__.py beside it only says so where this Python cannot load it).
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "hamhash.h"

/* Below this many bytes, holding on to the GIL costs less than releasing
 * it (hashlib's threshold). */
#define GIL_MINSIZE 2048
/* Keys per call of hamhash_manyN, and views of objects other than bytes
 * held at once: a call's arrays stay this size, whatever its keys. */
#define CHUNK 4096
#define VIEWS 256
/* Keys a call takes without asking for memory: small batches cost no
 * more than a list comprehension. */
#define SMALL 32

/* array('I') holds C unsigned ints, the values' type. */
_Static_assert(sizeof(unsigned int) == sizeof(u_int32_t), "unsigned int is not 32 bits");

typedef u_int32_t (*update_fn)(u_int32_t h, const void *data, size_t len);

/* Indexed by HAMHASH_FUNC2 .. 5, as every table here of one entry per
 * function. */
static const ham_hash_fn funcs[HAMHASH_FUNCS] = {hamhash2, hamhash3, hamhash4, hamhash5};
static const update_fn updates[HAMHASH_FUNCS] = {hamhash_update2, hamhash_update3, hamhash_update4,
                                                 hamhash_update5};
typedef void (*many_fn)(const void *const *keys, const u_int32_t *lens, u_int32_t *values,
                        size_t n);

static const many_fn manys[HAMHASH_FUNCS] = {hamhash_many2, hamhash_many3, hamhash_many4,
                                             hamhash_many5};
static const char *const names[HAMHASH_FUNCS] = {"ham2", "ham3", "ham4", "ham5"};
static const char *const fnames[HAMHASH_FUNCS] = {"func2", "func3", "func4", "func5"};
/* hamhash.func2 .. func5, which many() takes for 2 .. 5. */
static PyObject *func_objects[HAMHASH_FUNCS];
/* array('I', [0]), repeated into many()'s results without a Python call. */
static PyObject *zero_array;

/* The key from a running value h (0: the empty key); a key longer than
 * the functions' 32-bit length continues through the update call too. */
static u_int32_t hash_key(int f, u_int32_t h, const void *p, size_t len) {
  if (h || len > UINT32_MAX) return updates[f](h, p, len);
  return funcs[f](p, (u_int32_t)len);
}

/* Puts what (the argument at fault) before the message of the error set,
 * where it is one of the module's own kinds. */
static void error_in(const char *what) {
  PyObject *type, *value, *tb, *msg;
  if (!PyErr_ExceptionMatches(PyExc_TypeError) && !PyErr_ExceptionMatches(PyExc_BufferError) &&
      !PyErr_ExceptionMatches(PyExc_ValueError))
    return;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  msg = value ? PyObject_Str(value) : NULL;
  if (msg) {
    PyErr_Format(type, "%s: %U", what, msg);
    Py_DECREF(msg);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
  } else {
    PyErr_Restore(type, value, tb);
  }
}

/* The bytes of obj, as a contiguous view (bytes without asking the
 * object).  Every error is one of hashlib's: TypeError for str and objects
 * without a buffer, BufferError for a buffer that is not C-contiguous. */
static int get_bytes(PyObject *obj, Py_buffer *view) {
  if (PyBytes_CheckExact(obj))
    return PyBuffer_FillInfo(view, obj, PyBytes_AS_STRING(obj), PyBytes_GET_SIZE(obj), 1,
                             PyBUF_SIMPLE);
  if (PyUnicode_Check(obj)) {
    PyErr_SetString(PyExc_TypeError, "Strings must be encoded before hashing");
    return -1;
  }
  if (PyObject_GetBuffer(obj, view, PyBUF_STRIDES) < 0) return -1;
  if (!PyBuffer_IsContiguous(view, 'C')) {
    PyBuffer_Release(view);
    PyErr_SetString(PyExc_BufferError,
                    "the buffer is not C-contiguous: hash a contiguous copy (bytes(...))");
    return -1;
  }
  return 0;
}

/* The keyword arguments of a METH_FASTCALL call: each must be one of
 * names (NULL-terminated); its value goes to the same slot of values. */
static int keywords(const char *fname, PyObject *const *kwargs, PyObject *kwnames,
                    const char *const *names_, PyObject **values) {
  Py_ssize_t i, n = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (i = 0; i < n; i++) {
    PyObject *key = PyTuple_GET_ITEM(kwnames, i);
    int k = 0;
    while (names_[k] && PyUnicode_CompareWithASCIIString(key, names_[k]) != 0) k++;
    if (!names_[k]) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", fname, key);
      return -1;
    }
    values[k] = kwargs[i];
  }
  return 0;
}

/* start=: the value of the key so far, to continue from, as
 * hamhash_updateN(h, ...) does.  A converter of PyArg_Parse*: 1 on success. */
static int start_value(PyObject *obj, void *h) {
  /* A bool is an int to Python, but start=True is never meant as 1. */
  PyObject *i = PyBool_Check(obj) ? NULL : PyNumber_Index(obj);
  unsigned long long v;
  if (!i) {
    if (PyBool_Check(obj)) PyErr_SetNone(PyExc_TypeError);
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "start must be an int (a value of the same function), not %.100s",
                   Py_TYPE(obj)->tp_name);
    }
    return 0;
  }
  v = PyLong_AsUnsignedLongLong(i);
  Py_DECREF(i);
  if ((v == (unsigned long long)-1 && PyErr_Occurred()) || v > UINT32_MAX) {
    if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_OverflowError)) return 0;
    PyErr_Clear();
    PyErr_Format(PyExc_ValueError, "start must be a 32-bit value, 0 .. 0xffffffff, not %R", obj);
    return 0;
  }
  *(u_int32_t *)h = (u_int32_t)v;
  return 1;
}

static PyObject *func_call(int f, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
  static const char *const kw[] = {"start", NULL};
  PyObject *start = NULL, *arg;
  u_int32_t h = 0;
  Py_buffer view;
  if (nargs != 1) {
    PyErr_Format(PyExc_TypeError, "%s() takes exactly one positional argument, data (%zd given)",
                 fnames[f], nargs);
    return NULL;
  }
  if (kwnames && (keywords(fnames[f], args + nargs, kwnames, kw, &start) < 0 ||
                  (start && !start_value(start, &h))))
    return NULL;
  arg = args[0];
  if (PyBytes_CheckExact(arg) && PyBytes_GET_SIZE(arg) < GIL_MINSIZE)
    return PyLong_FromUnsignedLong(
        hash_key(f, h, PyBytes_AS_STRING(arg), (size_t)PyBytes_GET_SIZE(arg)));
  if (get_bytes(arg, &view) < 0) return NULL;
  if (view.len < GIL_MINSIZE) {
    h = hash_key(f, h, view.buf, (size_t)view.len);
  } else {
    Py_BEGIN_ALLOW_THREADS
    h = hash_key(f, h, view.buf, (size_t)view.len);
    Py_END_ALLOW_THREADS
  }
  PyBuffer_Release(&view);
  return PyLong_FromUnsignedLong(h);
}

#define FUNC(n)                                                                           \
  static PyObject *func##n(PyObject *module, PyObject *const *args, Py_ssize_t nargs,     \
                           PyObject *kwnames) {                                           \
    (void)module;                                                                         \
    return func_call(HAMHASH_FUNC##n, args, nargs, kwnames);                              \
  }                                                                                       \
  PyDoc_STRVAR(func##n##_doc, "func" #n                                                   \
                              "(data, /, *, start=0)\n--\n\n"                             \
                              "The value of __ham_func" #n                                \
                              " for the bytes of data, as an int.\n\n"                    \
                              "data is any C-contiguous bytes-like object,\n"             \
                              "of any length; a str raises TypeError.  start, a value\n"  \
                              "of this function, continues that key with data, as\n"      \
                              "hamhash_update" #n "(start, data) does: func" #n           \
                              "(b, start=func" #n "(a))\nis func" #n "(a + b).");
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
  if (get_bytes(data, &view) < 0) return -1;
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

/* As hashlib's: <ham3 hamhash.Hash object @ 0x...>. */
static PyObject *hasher_repr(Hasher *self) {
  return PyUnicode_FromFormat("<%s hamhash.Hash object @ %p>", names[self->f], (void *)self);
}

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
    .tp_repr = (reprfunc)hasher_repr,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = hasher_doc,
    .tp_methods = hasher_methods,
    .tp_getset = hasher_getset,
};

/* usedforsecurity= is taken as hashlib's constructors take it; these
 * functions are no cryptographic hashes either way. */
static PyObject *hasher_new_of(int f, PyObject *args, PyObject *kwargs) {
  static const char *const formats[HAMHASH_FUNCS] = {"|O$pO&:ham2", "|O$pO&:ham3", "|O$pO&:ham4",
                                                     "|O$pO&:ham5"};
  static char *kwlist[] = {"data", "usedforsecurity", "start", NULL};
  PyObject *data = NULL;
  int usedforsecurity = 1;
  u_int32_t h = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, formats[f], kwlist, &data, &usedforsecurity,
                                   start_value, &h))
    return NULL;
  return hasher_make(f, h, data);
}

#define HAM(n)                                                                          \
  static PyObject *ham##n(PyObject *module, PyObject *args, PyObject *kwargs) {         \
    (void)module;                                                                       \
    return hasher_new_of(HAMHASH_FUNC##n, args, kwargs);                                \
  }                                                                                     \
  PyDoc_STRVAR(ham##n##_doc, "ham" #n                                                   \
                             "(data=b'', *, usedforsecurity=True, start=0)\n--\n\n"     \
                             "A new Hash of __ham_func" #n                              \
                             ", fed with data (any C-contiguous\n"                      \
                             "bytes-like object).  start, a value of the function,\n"   \
                             "continues that key; usedforsecurity is taken as\n"        \
                             "hashlib's constructors take it.");
HAM(2)
HAM(3)
HAM(4)
HAM(5)

static PyObject *new_hasher(PyObject *module, PyObject *args, PyObject *kwargs) {
  static char *kwlist[] = {"name", "data", "usedforsecurity", "start", NULL};
  const char *name;
  PyObject *data = NULL;
  int f, usedforsecurity = 1;
  u_int32_t h = 0;
  (void)module;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "s|O$pO&:new", kwlist, &name, &data,
                                   &usedforsecurity, start_value, &h))
    return NULL;
  /* Any case, as hashlib.new("MD5"). */
  for (f = 0; f < HAMHASH_FUNCS; f++)
    if (PyOS_stricmp(name, names[f]) == 0) return hasher_make(f, h, data);
  PyErr_Format(PyExc_ValueError, "unsupported hash type %s (hamhash has ham2 .. ham5)", name);
  return NULL;
}

PyDoc_STRVAR(new_doc,
             "new(name, data=b'', *, usedforsecurity=True, start=0)\n--\n\n"
             "A new Hash of the function called name, 'ham2' .. 'ham5' in any case,\n"
             "as hashlib.new(); another name raises ValueError.  start and\n"
             "usedforsecurity as for ham2() .. ham5().");

/* many() */

/* 2 .. 5 (any integer, numpy's too), or hamhash.func2 .. func5, as an
 * index HAMHASH_FUNC2 .. 5. */
static int func_index(PyObject *func) {
  int f;
  Py_ssize_t n;
  for (f = 0; f < HAMHASH_FUNCS; f++)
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
  return HAMHASH_FUNC2 + (int)n - 2;
}

static int overlaps(const void *a, Py_ssize_t alen, const void *b, Py_ssize_t blen) {
  const char *p = a, *q = b;
  return alen > 0 && blen > 0 && p < q + blen && q < p + alen;
}

/* Where a call's n values go: a new array('I'), or, with out=, a scratch
 * buffer copied into out only once every value is known, so that an error
 * leaves out as it was, and out need not be aligned. */
typedef struct {
  PyObject *result; /* what the call returns */
  Py_buffer out;    /* out's view, where out= is given */
  int have_out;
  Py_ssize_t n;
  u_int32_t *values;
  u_int32_t small[SMALL];
} Values;

#define OUT_FORMS "(array.array('I', bytes(4 * n)) or numpy.zeros(n, numpy.uint32))"

/* out's view, checked: a writable contiguous buffer of n or more 4-byte
 * unsigned ints. */
static int out_open(Values *v, PyObject *out) {
  Py_buffer *view = &v->out;
  const char *fmt;
  if (PyObject_GetBuffer(out, view, PyBUF_FORMAT | PyBUF_STRIDES) < 0) {
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "out must be a writable buffer of 4-byte unsigned ints " OUT_FORMS
                 ", not %.100s", Py_TYPE(out)->tp_name);
    return -1;
  }
  fmt = view->format ? view->format : "B";
  if (*fmt == '@' || *fmt == '=' || (*fmt == (PY_LITTLE_ENDIAN ? '<' : '>'))) fmt++;
  if (view->readonly) {
    PyErr_Format(PyExc_TypeError, "out is read-only: give a writable buffer " OUT_FORMS);
  } else if (view->itemsize != 4 || (strcmp(fmt, "I") != 0 && strcmp(fmt, "L") != 0)) {
    PyErr_Format(PyExc_TypeError,
                 "out must hold native 4-byte unsigned ints ('I') " OUT_FORMS ", not '%s'",
                 view->format ? view->format : "B");
  } else if (view->ndim != 1 || !PyBuffer_IsContiguous(view, 'C')) {
    PyErr_SetString(PyExc_BufferError,
                    "out must be one-dimensional and contiguous " OUT_FORMS);
  } else if (view->shape[0] < v->n) {
    PyErr_Format(PyExc_ValueError, "out holds %zd values, %zd are needed", view->shape[0], v->n);
  } else {
    return 0;
  }
  PyBuffer_Release(view);
  return -1;
}

static int values_open(Values *v, PyObject *out, Py_ssize_t n) {
  v->n = n;
  v->have_out = out != Py_None;
  if (!v->have_out) {
    Py_buffer view;
    v->result = PySequence_Repeat(zero_array, n);
    if (!v->result) return -1;
    /* The array is the call's alone: its storage stays where it is. */
    if (PyObject_GetBuffer(v->result, &view, PyBUF_SIMPLE) < 0) {
      Py_CLEAR(v->result);
      return -1;
    }
    v->values = view.buf;
    PyBuffer_Release(&view);
    return 0;
  }
  if (out_open(v, out) < 0) return -1;
  v->values = n <= SMALL ? v->small : PyMem_Malloc((size_t)n * sizeof *v->values);
  if (!v->values) {
    PyBuffer_Release(&v->out);
    PyErr_NoMemory();
    return -1;
  }
  v->result = Py_NewRef(out);
  return 0;
}

/* The result, out filled in, where no error is set; otherwise NULL. */
static PyObject *values_close(Values *v) {
  if (v->have_out) {
    if (!PyErr_Occurred()) memcpy(v->out.buf, v->values, (size_t)v->n * sizeof *v->values);
    if (v->values != v->small) PyMem_Free(v->values);
    PyBuffer_Release(&v->out);
  }
  if (PyErr_Occurred()) Py_CLEAR(v->result);
  return v->result;
}

/* A batch of keys for hamhash_manyN, gathered up to cap at a time. */
typedef struct {
  int f;
  u_int32_t *values; /* where key 0 of the batch goes */
  size_t n, cap, bytes;
  const void **keys;
  u_int32_t *lens;
  void *block; /* keys and lens where they do not fit the small arrays */
  const void *small_keys[SMALL];
  u_int32_t small_lens[SMALL];
} Batch;

/* A batch for n keys. */
static int batch_open(Batch *b, int f, u_int32_t *values, Py_ssize_t n) {
  size_t cap = n < 1 ? 1 : n < CHUNK ? (size_t)n : CHUNK;
  b->f = f;
  b->values = values;
  b->n = b->bytes = 0;
  b->cap = cap;
  b->block = NULL;
  b->keys = b->small_keys;
  b->lens = b->small_lens;
  if (cap > SMALL) {
    b->block = PyMem_Malloc(cap * (sizeof *b->keys + sizeof *b->lens));
    if (!b->block) {
      PyErr_NoMemory();
      return -1;
    }
    b->keys = b->block;
    b->lens = (u_int32_t *)(b->keys + cap);
  }
  return 0;
}

static void batch_run(Batch *b) {
  manys[b->f](b->keys, b->lens, b->values, b->n);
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

/* many(func, keys): the keys are Python objects, so each batch is gathered
 * with the GIL held and the objects other than bytes kept alive by their
 * views. */
static PyObject *many_list(int f, PyObject *keys, PyObject *out) {
  PyObject *seq;
  Py_buffer small_views[SMALL / 4], *views = small_views;
  Values v;
  Batch b;
  Py_ssize_t n, i = 0, j, nviews, cap;
  /* Iterating bytes would give ints: a buffer here lacks its offsets. */
  if (PyUnicode_Check(keys) || PyObject_CheckBuffer(keys)) {
    PyErr_SetString(PyExc_TypeError,
                    "keys must be an iterable of bytes-like objects; packed keys need offsets: "
                    "many(func, data, offsets)");
    return NULL;
  }
  if (!Py_TYPE(keys)->tp_iter && !PySequence_Check(keys)) {
    PyErr_Format(PyExc_TypeError,
                 "keys must be an iterable of bytes-like objects (many(func, [b'abc', b'de'])), "
                 "not %.100s",
                 Py_TYPE(keys)->tp_name);
    return NULL;
  }
  /* A snapshot, which also holds every key alive: whatever a key's buffer
   * (PEP 688's __buffer__ is Python code) or another thread while a batch
   * runs does to a list, this tuple stays as it was. */
  seq = PySequence_Tuple(keys);
  if (!seq) return NULL;
  n = PyTuple_GET_SIZE(seq);
  if (values_open(&v, out, n) < 0) {
    Py_DECREF(seq);
    return NULL;
  }
  if (batch_open(&b, f, v.values, n) < 0) goto done;
  cap = (Py_ssize_t)(b.cap < VIEWS ? b.cap : VIEWS);
  if ((size_t)cap > sizeof small_views / sizeof *small_views &&
      !(views = PyMem_Malloc((size_t)cap * sizeof *views))) {
    PyErr_NoMemory();
    goto batch;
  }
  while (i < n) {
    int full = 0;
    for (nviews = 0; i < n && !full; i++) {
      PyObject *key = PyTuple_GET_ITEM(seq, i);
      const char *p;
      Py_ssize_t len;
      if (PyBytes_CheckExact(key)) {
        p = PyBytes_AS_STRING(key);
        len = PyBytes_GET_SIZE(key);
      } else {
        if (get_bytes(key, &views[nviews]) < 0) {
          char what[32];
          PyOS_snprintf(what, sizeof what, "keys[%zd]", i);
          error_in(what);
          break;
        }
        p = views[nviews].buf;
        len = views[nviews++].len;
      }
      if (v.have_out && overlaps(p, len, v.out.buf, v.out.len)) {
        PyErr_Format(PyExc_ValueError, "out overlaps keys[%zd]", i);
        break;
      }
      full = batch_add(&b, p, (size_t)len) || nviews == cap;
    }
    if (!PyErr_Occurred()) {
      if (batch_wants_threads(&b)) {
        Py_BEGIN_ALLOW_THREADS
        batch_run(&b);
        Py_END_ALLOW_THREADS
      } else {
        batch_run(&b);
      }
    }
    for (j = 0; j < nviews; j++) PyBuffer_Release(&views[j]);
    if (PyErr_Occurred()) break;
  }
  if (views != small_views) PyMem_Free(views);
batch:
  PyMem_Free(b.block);
done:
  Py_DECREF(seq);
  return values_close(&v);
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

#define OFFSETS_FORMS                                                                      \
  "array.array('q', [0, 3, 8]), a numpy int64 array, or Arrow's offsets buffer with "      \
  "offset_width=4 or 8"

/* The kind of an offsets buffer: its format, or, for raw bytes (Arrow's
 * buffers), width, Arrow's signed offsets of 4 or 8 bytes.  -1 (with the
 * error set) for any other. */
static int offsets_kind(const Py_buffer *view, int width) {
  const char *fmt = view->format ? view->format : "B";
  if (*fmt == '@' || *fmt == '=' || (*fmt == (PY_LITTLE_ENDIAN ? '<' : '>'))) fmt++;
  if (view->itemsize == 1 && fmt[0] && !fmt[1] && strchr("Bbc", fmt[0])) {
    if (width == 4 || width == 8) {
      if (view->len % width == 0) return width == 8 ? I64 : I32;
      PyErr_Format(PyExc_ValueError, "offsets: %zd bytes are not a whole number of %d-byte offsets",
                   view->len, width);
    } else {
      PyErr_SetString(PyExc_TypeError,
                      "offsets holds raw bytes: say the size of each offset, offset_width=4 "
                      "(Arrow's string, binary) or 8 (large_string, large_binary)");
    }
    return -1;
  }
  if (!fmt[0] || fmt[1] || !strchr("iIlLqQ", fmt[0]) ||
      (view->itemsize != 4 && view->itemsize != 8)) {
    PyErr_Format(PyExc_TypeError,
                 "offsets must be native 32- or 64-bit integers ('i', 'I', 'l', 'L', 'q' "
                 "or 'Q': " OFFSETS_FORMS "), not '%s'",
                 view->format ? view->format : "B");
    return -1;
  }
  if (width && width != view->itemsize) {
    PyErr_Format(PyExc_ValueError, "offset_width=%d, but offsets holds %zd-byte integers",
                 width, view->itemsize);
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

/* Every check before any key is hashed.  p is offsets[first]: the
 * messages give the index in offsets. */
static int offsets_check(const char *p, Py_ssize_t first, Py_ssize_t count, Py_ssize_t size,
                         int kind) {
  Py_ssize_t i;
  long long v;
  i = kind == I32   ? first_bad(p, count, size, I32)
      : kind == U32 ? first_bad(p, count, size, U32)
      : kind == I64 ? first_bad(p, count, size, I64)
                    : first_bad(p, count, size, U64);
  if (i == count) return 0;
  v = offset_of(p, i, kind);
  if (v < 0)
    PyErr_Format(PyExc_ValueError, "offsets[%zd] is negative (%lld)", first + i, v);
  else if (v > size)
    PyErr_Format(PyExc_ValueError, "offsets[%zd] is past the end of data (%zd bytes)", first + i,
                 size);
  else
    PyErr_Format(PyExc_ValueError, "offsets[%zd] is less than offsets[%zd]", first + i,
                 first + i - 1);
  return -1;
}

/* Arrow's validity bitmap: bit i (least significant first) clear for a
 * null, which hashes as the empty key. */
typedef struct {
  const unsigned char *bits; /* NULL: no nulls */
  Py_ssize_t first;          /* the bit of key 0 */
} Validity;

static ALWAYS_INLINE int is_null(const Validity *valid, Py_ssize_t i) {
  Py_ssize_t bit = valid->first + i;
  return valid->bits && !((valid->bits[bit >> 3] >> (bit & 7)) & 1);
}

/* The batch's fields in locals, which the stores to its arrays cannot
 * touch, so that this loop keeps them in registers.  Each offset is read
 * once and checked again: another thread may write to offsets while the
 * GIL is released.  Returns -1 where one has gone bad since. */
static ALWAYS_INLINE int packed_keys(Batch *b, const char *p, const char *data, Py_ssize_t n,
                                     long long size, const Validity *valid, int kind) {
  const void **keys = b->keys;
  u_int32_t *lens = b->lens, *values = b->values;
  size_t k = 0;
  Py_ssize_t i;
  long long start = offset_of(p, 0, kind), end;
  if (start < 0 || start > size) return -1;
  for (i = 0; i < n; i++, start = end) {
    size_t len;
    end = offset_of(p, i + 1, kind);
    if (end < start || end > size) return -1;
    len = is_null(valid, i) ? 0 : (size_t)(end - start);
    if (len > UINT32_MAX || k == b->cap) {
      manys[b->f](keys, lens, values, k);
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
  manys[b->f](keys, lens, values, k);
  return 0;
}

static ALWAYS_INLINE int packed_kinds(Batch *b, const char *p, const char *data, Py_ssize_t n,
                                      long long size, const Validity *valid, int kind) {
  return kind == I32   ? packed_keys(b, p, data, n, size, valid, I32)
         : kind == U32 ? packed_keys(b, p, data, n, size, valid, U32)
         : kind == I64 ? packed_keys(b, p, data, n, size, valid, I64)
                       : packed_keys(b, p, data, n, size, valid, U64);
}

/* Keys without a bitmap in loops of their own, which look at no bits. */
static int packed_run(Batch *b, const char *p, const char *data, Py_ssize_t n, long long size,
                      const Validity *valid, int kind) {
  static const Validity none = {NULL, 0};
  if (!valid->bits) return packed_kinds(b, p, data, n, size, &none, kind);
  return packed_kinds(b, p, data, n, size, valid, kind);
}

/* The keywords of packed keys laid out as Arrow lays them: length and
 * offset as Array.from_buffers takes them (-1: not given), the validity
 * bitmap, and the size of an offset in a raw buffer. */
typedef struct {
  Py_ssize_t length, offset;
  PyObject *validity;
  int width;
} Layout;

/* many(func, data, offsets): no Python object per key, so the GIL is
 * released once for the whole run. */
static PyObject *many_packed(int f, PyObject *data, PyObject *offsets, PyObject *out,
                             const Layout *layout) {
  Py_buffer d, ov, vv;
  Validity valid = {NULL, layout->offset};
  Values v;
  Batch b;
  PyObject *result = NULL;
  const char *p;
  Py_ssize_t n, count, step, first = layout->offset;
  int kind, run;
  if (get_bytes(data, &d) < 0) {
    error_in("data");
    return NULL;
  }
  if (PyUnicode_Check(offsets)) {
    PyErr_SetString(PyExc_TypeError, "offsets: Strings are no offsets (" OFFSETS_FORMS ")");
    goto data;
  }
  if (PyObject_GetBuffer(offsets, &ov, PyBUF_FORMAT | PyBUF_STRIDES) < 0) {
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "offsets must be a buffer of integers (" OFFSETS_FORMS
                 "), not %.100s", Py_TYPE(offsets)->tp_name);
    goto data;
  }
  if (!PyBuffer_IsContiguous(&ov, 'C')) {
    PyErr_SetString(PyExc_BufferError,
                    "offsets is not contiguous: pass a contiguous copy "
                    "(array.array('q', offsets) or numpy.ascontiguousarray(offsets))");
    goto offsets;
  }
  kind = offsets_kind(&ov, layout->width);
  if (kind < 0) goto offsets;
  step = kind >= I64 ? 8 : 4;
  count = ov.len / step;
  n = layout->length >= 0 ? layout->length : count - 1 - first;
  if (first > count || n < 0 || count - first - 1 < n) {
    if (count == 0)
      PyErr_SetString(PyExc_ValueError, "offsets is empty: n keys need n + 1 offsets");
    else if (layout->length < 0)
      PyErr_Format(PyExc_ValueError, "offsets holds %zd offsets, none after offset %zd", count,
                   first);
    else
      PyErr_Format(PyExc_ValueError,
                   "offsets holds %zd offsets, offset (%zd) + length (%zd) + 1 are needed", count,
                   first, n);
    goto offsets;
  }
  if (layout->validity && layout->validity != Py_None) {
    if (get_bytes(layout->validity, &vv) < 0) {
      error_in("validity");
      goto offsets;
    }
    if (vv.len < (first + n + 7) / 8) {
      PyErr_Format(PyExc_ValueError, "validity holds %zd bytes, %zd are needed for offset + length bits",
                   vv.len, (first + n + 7) / 8);
      goto validity;
    }
    valid.bits = vv.buf;
  }
  p = (const char *)ov.buf + first * step;
  if (offsets_check(p, first, n + 1, d.len, kind) < 0 || values_open(&v, out, n) < 0)
    goto validity;
  if (v.have_out &&
      (overlaps(v.out.buf, v.out.len, d.buf, d.len) || overlaps(v.out.buf, v.out.len, ov.buf, ov.len) ||
       (valid.bits && overlaps(v.out.buf, v.out.len, vv.buf, vv.len)))) {
    PyErr_SetString(PyExc_ValueError, "out overlaps data, offsets or validity");
  } else if (batch_open(&b, f, v.values, n) == 0) {
    if (n >= 64 || d.len >= GIL_MINSIZE) {
      Py_BEGIN_ALLOW_THREADS
      run = packed_run(&b, p, d.buf, n, d.len, &valid, kind);
      Py_END_ALLOW_THREADS
    } else {
      run = packed_run(&b, p, d.buf, n, d.len, &valid, kind);
    }
    PyMem_Free(b.block);
    if (run < 0) PyErr_SetString(PyExc_ValueError, "offsets changed during many()");
  }
  result = values_close(&v);
validity:
  if (valid.bits) PyBuffer_Release(&vv);
offsets:
  PyBuffer_Release(&ov);
data:
  PyBuffer_Release(&d);
  return result;
}

/* An int keyword of many(): -1 where it is not given (or None). */
static int size_arg(PyObject *obj, const char *name, Py_ssize_t *value) {
  if (!obj || obj == Py_None) return 0;
  if (PyBool_Check(obj)) { /* length=True would be one key */
    PyErr_Format(PyExc_TypeError, "%s must be an int, not bool", name);
    return -1;
  }
  *value = PyNumber_AsSsize_t(obj, PyExc_OverflowError);
  if (*value == -1 && PyErr_Occurred()) {
    if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
      PyErr_Clear();
      PyErr_Format(PyExc_ValueError, "%s is too large: %R", name, obj);
    } else {
      error_in(name);
    }
    return -1;
  }
  if (*value < 0) {
    PyErr_Format(PyExc_ValueError, "%s must not be negative, not %zd", name, *value);
    return -1;
  }
  return 0;
}

static PyObject *many(PyObject *module, PyObject *const *args, Py_ssize_t nargs,
                      PyObject *kwnames) {
  enum { OUT, LENGTH, OFFSET, VALIDITY, WIDTH, KEYWORDS };
  static const char *const kw[] = {"out", "length", "offset", "validity", "offset_width", NULL};
  PyObject *given[KEYWORDS] = {NULL};
  Layout layout = {-1, 0, NULL, 0};
  Py_ssize_t width = -1;
  int f;
  (void)module;
  if (nargs < 2 || nargs > 3) {
    PyErr_Format(PyExc_TypeError,
                 "many() takes 2 or 3 positional arguments, many(func, keys) or "
                 "many(func, data, offsets) (%zd given)",
                 nargs);
    return NULL;
  }
  if (keywords("many", args + nargs, kwnames, kw, given) < 0) return NULL;
  f = func_index(args[0]);
  if (f < 0) return NULL;
  if (nargs == 2 || args[2] == Py_None) {
    int k;
    for (k = LENGTH; k < KEYWORDS; k++)
      if (given[k] && given[k] != Py_None) {
        PyErr_Format(PyExc_TypeError, "%s= is for packed keys: many(func, data, offsets, %s=...)",
                     kw[k], kw[k]);
        return NULL;
      }
    return many_list(f, args[1], given[OUT] ? given[OUT] : Py_None);
  }
  if (size_arg(given[LENGTH], "length", &layout.length) < 0 ||
      size_arg(given[OFFSET], "offset", &layout.offset) < 0 ||
      size_arg(given[WIDTH], "offset_width", &width) < 0)
    return NULL;
  if (layout.offset < 0) layout.offset = 0;
  if (width != -1 && width != 4 && width != 8) {
    PyErr_Format(PyExc_ValueError, "offset_width must be 4 or 8, not %zd", width);
    return NULL;
  }
  layout.width = width < 0 ? 0 : (int)width;
  layout.validity = given[VALIDITY];
  return many_packed(f, args[1], args[2], given[OUT] ? given[OUT] : Py_None, &layout);
}

PyDoc_STRVAR(
    many_doc,
    "many(func, keys, offsets=None, /, *, out=None, length=None, offset=0,\n"
    "     validity=None, offset_width=None)\n--\n\n"
    "The values of many keys in one call, as an array.array('I').\n\n"
    "func is 2, 3, 4, 5 (any int) or one of func2 .. func5.  Two forms:\n\n"
    "  many(func, keys)            keys: an iterable of bytes-like objects,\n"
    "                              hashed as they are when the call starts\n"
    "  many(func, data, offsets)   keys packed back to back in one buffer:\n"
    "                              key i is data[offsets[i]:offsets[i + 1]]\n\n"
    "offsets is a one-dimensional buffer of native integers of 32 or 64\n"
    "bits, signed or unsigned (array.array 'i', 'I', 'l', 'L', 'q', 'Q',\n"
    "numpy's int32 .. uint64), or raw bytes of Arrow's signed offsets with\n"
    "offset_width=4 (string, binary) or 8 (large_string, large_binary).\n"
    "Arrow's buffers go in as Array.buffers() gives them, with length and\n"
    "offset as the array's: key i is data[offsets[offset + i]:offsets[offset\n"
    "+ i + 1]] for i < length (by default every offset after offset is\n"
    "used), and where validity, Arrow's bitmap, has bit offset + i clear,\n"
    "the key is null and hashes as the empty key (0).  Offsets must not\n"
    "decrease, be negative or pass the end of data, and there must be\n"
    "length + 1 of them; otherwise ValueError, before any key is hashed (or,\n"
    "for offsets another thread spoils during the call, once hashing reaches\n"
    "them).\n\n"
    "out, a writable contiguous buffer of 4-byte unsigned ints (array('I'),\n"
    "numpy uint32, aligned or not) that must not overlap the inputs,\n"
    "receives the values instead and is returned; where it holds more than n\n"
    "values, those past the n-th are left as they were.  On any error it is\n"
    "left as it was.\n\n"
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
    {"func2", (PyCFunction)(void (*)(void))func2, METH_FASTCALL | METH_KEYWORDS, func2_doc},
    {"func3", (PyCFunction)(void (*)(void))func3, METH_FASTCALL | METH_KEYWORDS, func3_doc},
    {"func4", (PyCFunction)(void (*)(void))func4, METH_FASTCALL | METH_KEYWORDS, func4_doc},
    {"func5", (PyCFunction)(void (*)(void))func5, METH_FASTCALL | METH_KEYWORDS, func5_doc},
    {"ham2", (PyCFunction)(void (*)(void))ham2, METH_VARARGS | METH_KEYWORDS, ham2_doc},
    {"ham3", (PyCFunction)(void (*)(void))ham3, METH_VARARGS | METH_KEYWORDS, ham3_doc},
    {"ham4", (PyCFunction)(void (*)(void))ham4, METH_VARARGS | METH_KEYWORDS, ham4_doc},
    {"ham5", (PyCFunction)(void (*)(void))ham5, METH_VARARGS | METH_KEYWORDS, ham5_doc},
    {"new", (PyCFunction)(void (*)(void))new_hasher, METH_VARARGS | METH_KEYWORDS, new_doc},
    {"many", (PyCFunction)(void (*)(void))many, METH_FASTCALL | METH_KEYWORDS, many_doc},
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

static int add_set(PyObject *m, const char *name, PyObject *items) {
  PyObject *set = PyFrozenSet_New(items);
  int rc = set ? PyModule_AddObjectRef(m, name, set) : -1;
  Py_XDECREF(set);
  return rc;
}

PyMODINIT_FUNC PyInit_hamhash(void) {
  PyObject *m, *array, *algorithms;
  int f;
  if (PyType_Ready(&HasherType) < 0) return NULL;
  m = PyModule_Create(&module_def);
  if (!m) return NULL;
  for (f = 0; f < HAMHASH_FUNCS; f++) {
    func_objects[f] = PyObject_GetAttrString(m, fnames[f]);
    if (!func_objects[f]) goto fail;
  }
  array = PyImport_ImportModule("array");
  if (!array) goto fail;
  zero_array = PyObject_CallMethod(array, "array", "s[i]", "I", 0);
  Py_DECREF(array);
  algorithms = Py_BuildValue("(ssss)", names[0], names[1], names[2], names[3]);
  if (!zero_array || !algorithms) goto fail;
  /* As hashlib's: every name new() takes, all of them always there. */
  if (add_set(m, "algorithms_available", algorithms) < 0 ||
      add_set(m, "algorithms_guaranteed", algorithms) < 0 ||
      PyModule_AddObjectRef(m, "Hash", (PyObject *)&HasherType) < 0 ||
      PyModule_AddStringConstant(m, "__version__", hamhash_version()) < 0) {
    Py_DECREF(algorithms);
    goto fail;
  }
  Py_DECREF(algorithms);
  return m;
fail:
  Py_DECREF(m);
  return NULL;
}
