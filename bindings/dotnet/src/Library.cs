using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Talvex
{
    /// <summary>The native library's version and its trace hook.</summary>
    public static class Library
    {
        static volatile Action<int, TraceEvent, byte[]> trace;

        // One delegate for the life of the process: a call on another thread may still be inside
        // the function that a later SetTrace replaced, so its thunk must never be collected.
        static readonly TalvexTraceFunction Relay = (context, handle, traceEvent, bytes, length) => {
            Action<int, TraceEvent, byte[]> current = trace;
            if (current == null) {
                return;
            }
            var copy = new byte[length];
            if (length > 0) {
                Marshal.Copy(bytes, copy, 0, length);
            }
            current(handle, (TraceEvent)traceEvent, copy);
        };

        /// <summary>Loads the native library now: the file that TALVEX_LIBRARY names when it is set,
        /// else Talvex.dll or libTalvex.so.1 as the system finds it. Throws LibraryNotFoundException,
        /// naming every place tried. Controller and Library call it themselves.</summary>
        public static void Load()
        {
            NativeLoader.Ensure();
        }

        /// <summary>True while a trace function is set.</summary>
        public static bool TraceIsSet { get { return trace != null; } }

        /// <summary>The loaded library's version (GetLibraryVersion).</summary>
        public static Version Version
        {
            get {
                NativeLoader.Ensure();
                return Unpack(GetVersion());
            }
        }

        // Each P/Invoke sits in a method apart from NativeLoader.Ensure, since a P/Invoke binds
        // when its caller is compiled, which must come after TALVEX_LIBRARY was loaded.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static int GetVersion()
        {
            return NativeMethods.GetLibraryVersion();
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static IntPtr GetText(int result)
        {
            return NativeMethods.GetResultText(result);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        static int Install(TalvexTraceFunction function)
        {
            return NativeMethods.SetTraceFunction(function, IntPtr.Zero);
        }

        static Version Unpack(int packed)
        {
            return new Version(packed / 10000, packed / 100 % 100, packed % 100);
        }

        /// <summary>The library's text for a result code, "NAME: meaning" (GetResultText).</summary>
        public static string ResultText(int result)
        {
            NativeLoader.Ensure();
            return Marshal.PtrToStringAnsi(GetText(result));
        }

        /// <summary>Calls trace(handle, event, bytes) for every frame sent and received and every note
        /// the library makes, on the thread of the call that moved them (SetTraceFunction); null stops it.
        /// An exception thrown by trace cannot pass through the library: it ends the process.</summary>
        public static void SetTrace(Action<int, TraceEvent, byte[]> function)
        {
            NativeLoader.Ensure();
            trace = function;
            TalvexException.Check(Install(function != null ? Relay : null));
        }
    }
}
