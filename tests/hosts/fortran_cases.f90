! Every host case through both entries, as the example module declares them:
! the bits of cdf's out and of subr's result must be the ones subr returned
! in C.
!
!   tarnwick-host-fortran cases.txt
!
! Patterns are read with Z16 into 64-bit integers and transferred to reals,
! so NaN payloads, signalling NaNs and signed zeros reach the library as
! written, and results are compared as integers, never as reals.
program fortran_cases
   use, intrinsic :: iso_c_binding, only: c_int, c_int64_t, c_double
   use, intrinsic :: iso_fortran_env, only: error_unit
   use tarnwick, only: cdf, subr
   implicit none

   call check_cases(first_argument())

contains

   function first_argument() result(argument)
      character(len=:), allocatable :: argument
      integer :: length
      if (command_argument_count() /= 1) error stop 'usage: tarnwick-host-fortran cases.txt'
      call get_command_argument(1, length=length)
      allocate (character(len=length) :: argument)
      call get_command_argument(1, argument)
   end function first_argument

   subroutine check_cases(path)
      character(len=*), intent(in) :: path
      character(len=:), allocatable :: line
      integer :: unit, status, cases
      open (newunit=unit, file=path, status='old', action='read', iostat=status)
      if (status /= 0) error stop 'cannot open the cases file'
      cases = 0
      do
         call read_line(unit, line, status)
         if (is_iostat_end(status)) exit
         if (status /= 0) error stop 'cannot read the cases file'
         cases = cases + 1
         call check_case(line)
      end do
      close (unit)
      if (cases == 0) error stop 'no cases in the cases file'
      print '(I0, A)', cases, ' cases: cdf and subr reproduce every expected pattern'
   end subroutine check_cases

   ! A line of any length; status is 0, or iostat_end past the last line.
   subroutine read_line(unit, line, status)
      integer, intent(in) :: unit
      character(len=:), allocatable, intent(out) :: line
      integer, intent(out) :: status
      character(len=4096) :: chunk
      integer :: got
      line = ''
      do
         read (unit, '(A)', advance='no', iostat=status, size=got) chunk
         line = line//chunk(:got)
         if (status /= 0) exit
      end do
      if (is_iostat_eor(status)) status = 0
   end subroutine read_line

   ! n x p(1..n) w(1..n) expected: n in decimal, the rest as patterns. The
   ! reals are assigned from transfer, not returned by a function: on 32-bit
   ! x86 a real function result travels on the x87 stack, and loading a
   ! signalling NaN there quiets it.
   subroutine check_case(line)
      character(len=*), intent(in) :: line
      integer(c_int) :: n
      integer(c_int64_t) :: x_bits, expected
      integer(c_int64_t), allocatable :: p_bits(:), w_bits(:)
      real(c_double) :: x, by_reference
      real(c_double), allocatable :: p(:), w(:)

      read (line, *) n
      allocate (p_bits(max(n, 0)), w_bits(max(n, 0)))
      read (line(index(line, ' '):), '(*(1X, Z16))') x_bits, p_bits, w_bits, expected
      x = transfer(x_bits, 0.0_c_double)
      p = transfer(p_bits, 0.0_c_double, size(p_bits))
      w = transfer(w_bits, 0.0_c_double, size(w_bits))

      call cdf(n, x, p, w, by_reference)
      call require(line, 'cdf', bits_of(by_reference), expected)
      call require(line, 'subr', bits_of(subr(n, x, p, w)), expected)
   end subroutine check_case

   subroutine require(line, entry, got, expected)
      character(len=*), intent(in) :: line, entry
      integer(c_int64_t), intent(in) :: got, expected
      if (got == expected) return
      write (error_unit, '(A)') 'mismatch in '//entry
      write (error_unit, '(A)') ' case: '//line
      write (error_unit, '(A, Z16.16, A, Z16.16)') ' got ', got, ', expected ', expected
      error stop 1
   end subroutine require

   function bits_of(value) result(bits)
      real(c_double), intent(in) :: value
      integer(c_int64_t) :: bits
      bits = transfer(value, 0_c_int64_t)
   end function bits_of
end program fortran_cases
