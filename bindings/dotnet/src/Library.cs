using System;
using System.Runtime.InteropServices;

namespace Talvex
{
    /// <summary>The native library's version and its trace hook.</summary>
    public static class Library
    {
        // The library holds a raw pointer to the delegate's thunk: it must live as long as it is set.
        static TalvexTraceFunction installed;

        /// <summary>True while a trace function is set.</summary>
        public static bool TraceIsSet { get { return installed != null; } }

        /// <summary>The loaded library's version (GetLibraryVersion).</summary>
        public static Version Version
        {
            get {
                int packed = NativeMethods.GetLibraryVersion();
                return new Version(packed / 10000, packed / 100 % 100, packed % 100);
            }
        }

        /// <summary>Calls trace(handle, event, bytes) for every frame sent and received and every note
        /// the library makes, on the thread of the call that moved them (SetTraceFunction); null stops it.
        /// An exception thrown by trace cannot pass through the library: it ends the process.</summary>
        public static void SetTrace(Action<int, TraceEvent, byte[]> trace)
        {
            TalvexTraceFunction function = null;
            if (trace != null) {
                function = (context, handle, traceEvent, bytes, length) => {
                    var copy = new byte[length];
                    if (length > 0) {
                        Marshal.Copy(bytes, copy, 0, length);
                    }
                    trace(handle, (TraceEvent)traceEvent, copy);
                };
            }
            Controller.Alone(open => {
                TalvexException.Check(NativeMethods.SetTraceFunction(function, IntPtr.Zero));
                installed = function;
                return 0;
            });
        }
    }
}
